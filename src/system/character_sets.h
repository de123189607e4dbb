// Text in the character sets the operating system knows, turned into UTF-8: through the C
// library's iconv on POSIX, and on Windows through the code page that a table of the common
// names gives (windows-1250 ... 1258, iso-8859-1 ... 15, cp437, cp850, koi8-r, koi8-u,
// shift_jis, euc-jp, gbk, gb2312, big5, euc-kr, utf-8 and their other common names).
// Names are compared without regard to case, as both systems compare them; the Windows
// table also without their "-" and "_".
#pragma once

#include <string>
#include <string_view>

// True when text in the set `name` can be turned into UTF-8 here.
bool characterSetKnown(const std::string& name);

// Appends the UTF-8 form of `bytes`, text in the set `name`. A byte that starts no character
// of the set, and a character cut off at the end, give a replacement character (U+FFFD; on
// Windows the code page's own where it has one), so that the rest still reads.
// False, with nothing appended, when the set is not known.
bool appendUtf8From(const std::string& name, std::string_view bytes, std::string& out);
