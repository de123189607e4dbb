// Whether a text holds a part, the letters A to Z of the text compared as a to z (what the
// C library's tolower does in the default locale); every other byte compared as it is. The
// part is lower-cased already.
#pragma once

#include <cstddef>
#include <string_view>

// Byte by byte, on any machine.
bool holdsFoldedPortable(std::string_view text, std::string_view foldedPart);

// Sixteen bytes at a time where the machine has vector instructions, the portable search
// elsewhere; the same result either way. `readableAfter` bytes after the text may be read
// as well: a block that would reach past them is searched byte by byte.
bool holdsFoldedVector(std::string_view text, std::size_t readableAfter,
                       std::string_view foldedPart);

// Whether holdsFoldedVector uses vector instructions on this machine.
bool foldedSearchIsVectorised();
