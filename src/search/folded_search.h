// Where a text holds a part, the letters A to Z of the text compared as a to z (what the
// C library's tolower does in the default locale); every other byte compared as it is. The
// part is lower-cased already.
#pragma once

#include <cstddef>
#include <string_view>

inline constexpr std::size_t FOLDED_NOT_FOUND = std::string_view::npos;

// The first position of the part in the text, or FOLDED_NOT_FOUND; byte by byte, on any
// machine. An empty part stands at 0.
std::size_t findFoldedPortable(std::string_view text, std::string_view foldedPart);

// The same, sixteen starts at a time where the machine has vector instructions, and byte
// by byte elsewhere; the same result either way. `readableAfter` bytes after the text may
// be read as well: where a block would reach past them, the rest is searched byte by byte.
std::size_t findFoldedVector(std::string_view text, std::size_t readableAfter,
                             std::string_view foldedPart);

// Whether findFoldedVector uses vector instructions on this machine.
bool foldedSearchIsVectorised();
