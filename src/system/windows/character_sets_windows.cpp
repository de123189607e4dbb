/*
 * Turns text in a named character set into UTF-8 through the Windows code page calls. A name is
 * reduced to a bare key and looked up in a fixed table, and a code page of 0 means that the set
 * cannot be used. The conversion looks the name up once, then takes the bytes piece by piece
 * through UTF-16, appending each result to the caller's string. Nothing is kept between calls.
 */
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <string>
#include <vector>

#include "system/character_sets.h"

namespace {

struct NamedCodePage {
    const char* name;  // lower case, without "-", "_" or blanks
    UINT codePage;
};

// The common names iconv knows, with the code page each is on Windows.
constexpr NamedCodePage CODE_PAGES[] = {
    {"windows1250", 1250}, {"cp1250", 1250},    {"windows1251", 1251}, {"cp1251", 1251},
    {"windows1252", 1252}, {"cp1252", 1252},    {"windows1253", 1253}, {"cp1253", 1253},
    {"windows1254", 1254}, {"cp1254", 1254},    {"windows1255", 1255}, {"cp1255", 1255},
    {"windows1256", 1256}, {"cp1256", 1256},    {"windows1257", 1257}, {"cp1257", 1257},
    {"windows1258", 1258}, {"cp1258", 1258},    {"iso88591", 28591},   {"latin1", 28591},
    {"iso88592", 28592},   {"latin2", 28592},   {"iso88593", 28593},   {"latin3", 28593},
    {"iso88594", 28594},   {"latin4", 28594},   {"iso88595", 28595},   {"iso88596", 28596},
    {"iso88597", 28597},   {"iso88598", 28598}, {"iso88599", 28599},   {"latin5", 28599},
    {"iso885913", 28603},  {"latin7", 28603},   {"iso885915", 28605},  {"latin9", 28605},
    {"cp437", 437},        {"ibm437", 437},     {"cp850", 850},        {"ibm850", 850},
    {"cp852", 852},        {"ibm852", 852},     {"cp866", 866},        {"ibm866", 866},
    {"koi8r", 20866},      {"koi8u", 21866},    {"shiftjis", 932},     {"sjis", 932},
    {"cp932", 932},        {"windows31j", 932}, {"eucjp", 20932},      {"gbk", 936},
    {"gb2312", 936},       {"cp936", 936},      {"gb18030", 54936},    {"big5", 950},
    {"cp950", 950},        {"euckr", 949},      {"cp949", 949},        {"macintosh", 10000},
    {"macroman", 10000},   {"usascii", 20127},  {"ascii", 20127},      {"utf8", CP_UTF8},
};

// The code page of a name, or 0 when the table has none or Windows lacks it.
UINT codePageNamed(const std::string& name) {
    // Spelling variants fall together here: "ISO_8859-15" becomes "iso885915" and finds 28605.
    // Other punctuation stays in the key, so a name with a colon or a dot matches no entry.
    std::string key;
    for (const char c : name) {
        if (c != '-' && c != '_' && c != ' ') {
            // The cast to unsigned char matters: tolower is undefined for negative values, which a
            // plain char above 0x7F may give.
            key.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
        }
    }
    for (const NamedCodePage& named : CODE_PAGES) {
        if (key == named.name) {
            return ::IsValidCodePage(named.codePage) ? named.codePage : 0;
        }
    }
    return 0;
}

// The calls take sizes as int: a larger text goes in pieces, each cut after a line feed
// where it has one, which no character of these sets holds as a later byte.
constexpr std::size_t MOST_PIECE_BYTES = std::size_t{1} << 24;

// Goes through UTF-16 because Windows has no direct call between two code pages. Each conversion
// runs twice, first with no buffer to learn the length, then into room of exactly that size.
// `wide` is scratch space that the caller lends, so later pieces can reuse its memory.
void appendPiece(UINT codePage, std::string_view piece, std::vector<wchar_t>& wide,
                 std::string& out) {
    const int length = static_cast<int>(piece.size());
    const int wideLength = ::MultiByteToWideChar(codePage, 0, piece.data(), length, nullptr, 0);
    if (wideLength <= 0) {
        return;
    }
    wide.resize(static_cast<std::size_t>(wideLength));
    ::MultiByteToWideChar(codePage, 0, piece.data(), length, wide.data(), wideLength);
    const int utf8Length =
        ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideLength, nullptr, 0, nullptr, nullptr);
    if (utf8Length <= 0) {
        return;
    }
    // Earlier pieces already stand in `out`, so the new bytes must go in after them.
    const std::size_t start = out.size();
    out.resize(start + static_cast<std::size_t>(utf8Length));
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideLength, out.data() + start, utf8Length,
                          nullptr, nullptr);
}

}  // namespace

bool characterSetKnown(const std::string& name) {
    return codePageNamed(name) != 0;
}

// On false `out` is untouched. Empty input under a known name gives true and appends nothing.
bool appendUtf8From(const std::string& name, std::string_view bytes, std::string& out) {
    const UINT codePage = codePageNamed(name);
    if (codePage == 0) {
        return false;
    }
    std::vector<wchar_t> wide;
    while (!bytes.empty()) {
        std::size_t cut = std::min(bytes.size(), MOST_PIECE_BYTES);
        if (cut < bytes.size()) {
            const std::size_t lineEnd = bytes.substr(0, cut).rfind('\n');
            // With the last line feed at offset 99, the piece is 100 bytes and the next starts on
            // a new line. A cut is at least 1, so the loop always moves on.
            cut = lineEnd == std::string_view::npos ? cut : lineEnd + 1;
        }
        appendPiece(codePage, bytes.substr(0, cut), wide, out);
        bytes.remove_prefix(cut);
    }
    return true;
}
