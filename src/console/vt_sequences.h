// The VT terminal's side of the console: the decoder that turns the bytes a terminal sends
// for a key into the console's codes (on both platforms: a pipe gives such bytes on Windows
// too). The sequences that show colours are POSIX's alone (posix/vt_colors.h).
#pragma once

#include <cstddef>
#include <string_view>

// The longest escape sequence a key can send. A longer one is no key: it is dropped whole,
// and the bytes waiting to be decoded never grow past this.
inline constexpr std::size_t MAX_SEQUENCE_BYTES = 32;

// How far a run of input bytes decodes into key codes.
struct KeyDecoding {
    bool complete;     // false: the bytes may be the start of a longer sequence
    std::size_t used;  // bytes taken from the front of the input
    int codes[2];      // the codes they give, first `codeCount` of them; two for an
                       // extended key: its prefix and its own code
    int codeCount;
    // The bytes used began a sequence longer than MAX_SEQUENCE_BYTES: what follows, up to
    // and with its final byte, is the rest of it (decodeNextKey skips it).
    bool restOfSequenceFollows;
};

// Decodes the key at the front of `bytes` (not empty), looking at no more than
// MAX_SEQUENCE_BYTES of them. With `inputPaused` set, no more bytes are coming soon: a lone
// Esc is the Esc key and an unfinished sequence is dropped.
KeyDecoding decodeKeyBytes(std::string_view bytes, bool inputPaused);

// One step of a reader over a stream of bytes: while `skipping` the rest of an overlong
// sequence, takes that rest (no codes; `skipping` ends with it); otherwise decodes one key
// as decodeKeyBytes does, and sets `skipping` when that key began an overlong sequence.
// A complete step with no codes takes bytes (or ends the skipping): the reader goes on.
KeyDecoding decodeNextKey(std::string_view bytes, bool inputPaused, bool& skipping);
