// The VT terminal's side of the console on POSIX systems: the sequences that show colours,
// and the decoder that turns the bytes a terminal sends for a key into the console's codes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The SGR sequence that shows a colour attribute, e.g. 0xF0 -> "\x1b[30;107m".
std::string sgrForAttribute(int attribute);

// How far a run of input bytes decodes into key codes.
struct KeyDecoding {
    bool complete;     // false: the bytes may be the start of a longer sequence
    std::size_t used;  // bytes taken from the front of the input
    int codes[2];      // the codes they give, first `codeCount` of them; two for an
                       // extended key: its prefix and its own code
    int codeCount;
};

// Decodes the key at the front of `bytes` (not empty). With `inputPaused` set, no more
// bytes are coming soon: a lone Esc is the Esc key and an unfinished sequence is dropped.
KeyDecoding decodeKeyBytes(std::string_view bytes, bool inputPaused);
