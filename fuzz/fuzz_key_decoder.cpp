// Fuzzes the key decoder with the key reader's own step: the bytes arrive in chunks whose
// sizes the input's first byte sets, each unfinished key waits for the next chunk, and an
// overlong sequence is skipped to its end.
//
// No input may crash it, every step must take bytes, every key must be a plain code or a
// prefix and a code, and what waits to be decoded must stay within one chunk and one
// sequence: the work is then in proportion to the bytes, however they are made.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/vt_sequences.h"

namespace {

void check(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::size_t chunk = 1 + data[0] % 64;
    const std::string_view stream(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string pending;
    std::size_t fed = 0;
    bool skipping = false;
    for (;;) {
        const bool paused = fed >= stream.size();
        while (!pending.empty()) {
            check(pending.size() <= chunk + MAX_SEQUENCE_BYTES);
            const bool wasSkipping = skipping;
            const KeyDecoding d = decodeNextKey(pending, paused, skipping);
            if (!d.complete) {
                check(!paused);
                break;
            }
            // Every step takes bytes, or ends the skipping of a sequence.
            check(d.used <= pending.size());
            check(d.used > 0 || wasSkipping != skipping);
            check(d.codeCount >= 0 && d.codeCount <= 2);
            if (d.codeCount == 2) {
                check(d.codes[0] == EXTENDED_KEY_PREFIX || d.codes[0] == FUNCTION_KEY_PREFIX);
            }
            for (int i = 0; i < d.codeCount; ++i) {
                check(d.codes[i] >= 0 && d.codes[i] <= 255);
            }
            pending.erase(0, d.used);
        }
        if (paused) {
            check(pending.empty());
            return 0;
        }
        const std::size_t take = std::min(chunk, stream.size() - fed);
        pending.append(stream.substr(fed, take));
        fed += take;
    }
}
