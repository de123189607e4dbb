// The text conversions the exchange formats need: checking UTF-8, turning UTF-16 and
// single-byte texts into UTF-8, undoing quoted-printable. Pure functions over bytes.
#pragma once

#include <string>
#include <string_view>

// How an input holds its text: as bytes of a set built on ASCII (UTF-8, Windows-1252, ...),
// which the readers take as they are, or as UTF-16, which is turned into UTF-8 first.
enum class TextForm { Bytes, Utf16LittleEndian, Utf16BigEndian };

// UTF-16 when the bytes start with its byte order mark (FF FE little-endian, FE FF
// big-endian), or without one with two ASCII characters in UTF-16: each with a zero byte
// after it (little-endian) or before it (big-endian), which no text of a set built on ASCII
// holds. Bytes otherwise.
TextForm textFormOf(std::string_view bytes);

// The name a report gives the form: "UTF-16LE", "UTF-16BE"; empty for bytes.
std::string_view textFormName(TextForm form);

// Appends the UTF-8 form of UTF-16 text in the given byte order (a byte order mark becomes
// UTF-8's). A surrogate without its pair, and an odd byte at the end, give U+FFFD.
void appendUtf16AsUtf8(std::string_view bytes, TextForm form, std::string& out);

// The character sets a card may name. `unnamed` covers a value that names none and one that
// names a set not known here: it is taken as UTF-8 when it is valid UTF-8, else as
// Windows-1252, the set most exporters that write neither use.
enum class NamedCharset { Unnamed, Utf8, Latin1, Windows1252 };

// The set a CHARSET parameter names, compared without regard to case.
NamedCharset charsetNamed(std::string_view name);

// True when the bytes are well-formed UTF-8: no overlong forms, no surrogates, nothing past
// U+10FFFF.
bool isValidUtf8(std::string_view bytes);

// The bytes as UTF-8 in the given set. Gives `bytes` itself when they need no change (the
// common case: plain ASCII, or valid UTF-8 where that is allowed); otherwise the converted
// text is written to `scratch` and a view of it is given.
std::string_view asUtf8(std::string_view bytes, NamedCharset charset, std::string& scratch);
// asUtf8 that also notes, in `readAsWindows1252` (set, never cleared), when text that names
// no set, or names UTF-8, was not UTF-8 and so was read as Windows-1252.
std::string_view asUtf8(std::string_view bytes, NamedCharset charset, std::string& scratch,
                        bool& readAsWindows1252);

// Appends the UTF-8 form of single-byte text: ISO-8859-1 maps every byte to the code point
// of its value; Windows-1252 differs at 0x80-0x9F, where it holds letters and signs (the five
// places it leaves free map to the code points of their values).
void appendLatin1AsUtf8(std::string_view bytes, std::string& out);
void appendWindows1252AsUtf8(std::string_view bytes, std::string& out);

// Appends the bytes a quoted-printable text stands for: "=" and two hex digits (either case)
// give that byte; a "=" not followed by two hex digits is kept as it is, as a reader of
// damaged mail keeps it. Soft line breaks are joined before this is called.
void appendQuotedPrintableDecoded(std::string_view encoded, std::string& out);
