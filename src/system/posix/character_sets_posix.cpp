#include <iconv.h>

#include <cerrno>
#include <cstddef>

#include "system/character_sets.h"

namespace {

constexpr std::string_view REPLACEMENT_CHARACTER = "\xEF\xBF\xBD";

// A converter from `name` into UTF-8, closed when it goes; empty when iconv knows no such
// set.
class Converter {
  public:
    explicit Converter(const std::string& name) : handle_(iconv_open("UTF-8", name.c_str())) {}
    ~Converter() {
        if (opened()) {
            iconv_close(handle_);
        }
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool opened() const { return handle_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t handle() const { return handle_; }

  private:
    iconv_t handle_;
};

}  // namespace

bool characterSetKnown(const std::string& name) {
    return !name.empty() && Converter(name).opened();
}

bool appendUtf8From(const std::string& name, std::string_view bytes, std::string& out) {
    if (name.empty()) {
        return false;
    }
    const Converter converter(name);
    if (!converter.opened()) {
        return false;
    }
    // iconv takes a non-const input pointer but never writes through it.
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    const std::size_t start = out.size();
    // Most sets take no more than three bytes of UTF-8 for one of theirs.
    out.resize(start + bytes.size() * 3 + 16);
    std::size_t written = start;
    bool flushed = false;
    while (!flushed) {
        char* to = out.data() + written;
        std::size_t room = out.size() - written;
        // The input first; once it is all taken, the end of a set that keeps a state (the
        // shifts of ISO-2022-JP) is asked for with a null input.
        const std::size_t done = inLeft > 0
                                     ? iconv(converter.handle(), &in, &inLeft, &to, &room)
                                     : iconv(converter.handle(), nullptr, nullptr, &to, &room);
        written = static_cast<std::size_t>(to - out.data());
        if (done != static_cast<std::size_t>(-1)) {
            flushed = inLeft == 0;
            continue;
        }
        if (errno == E2BIG) {
            out.resize(out.size() + out.size() / 2 + 16);
            continue;
        }
        if (inLeft == 0) {
            break;  // the end of a shifted text could not be written: what came before stays
        }
        // EILSEQ: a byte that starts no character; EINVAL: a character cut off at the end.
        // Either gives one replacement character and the byte is passed over.
        if (out.size() - written < REPLACEMENT_CHARACTER.size()) {
            out.resize(out.size() + out.size() / 2 + 16);
        }
        out.replace(written, REPLACEMENT_CHARACTER.size(), REPLACEMENT_CHARACTER);
        written += REPLACEMENT_CHARACTER.size();
        ++in;
        --inLeft;
        iconv(converter.handle(), nullptr, nullptr, nullptr, nullptr);
    }
    out.resize(written);
    return true;
}
