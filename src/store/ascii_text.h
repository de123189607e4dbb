// Small helpers over text that the store, the search, the readers and writers and the
// commands share: names (of properties, parameters, columns, files) are compared without
// regard to case, and only the ASCII letters A to Z fold; plain text is passed over eight
// bytes at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

// Whether a byte of `word` is one of `wanted` (none of them zero).
template <std::size_t N>
bool wordHoldsAnyOf(std::uint64_t word, const char (&wanted)[N]) {
    constexpr std::uint64_t ONES = 0x0101010101010101ull;
    constexpr std::uint64_t HIGHS = 0x8080808080808080ull;
    std::uint64_t matches = 0;
    for (std::size_t w = 0; w + 1 < N; ++w) {
        const std::uint64_t differs = word ^ (ONES * static_cast<unsigned char>(wanted[w]));
        matches |= (differs - ONES) & ~differs & HIGHS;  // a high bit where a byte matched
    }
    return matches != 0;
}

// A text of fewer than eight bytes as one word that holds every byte of it and no other:
// two loads that may overlap, or for one to three bytes the first, middle and last, the rest
// zeros. For its length, different texts give different words. Where a copy of a length
// known only now would be a call, this is a few instructions.
inline std::uint64_t shortTextWord(std::string_view text) {
    const char* const at = text.data();
    const std::size_t size = text.size();
    if (size >= 4) {
        std::uint32_t first = 0;
        std::uint32_t last = 0;
        std::memcpy(&first, at, 4);
        std::memcpy(&last, at + size - 4, 4);
        return (static_cast<std::uint64_t>(first) << 32) | last;
    }
    if (size > 0) {
        return (std::uint64_t{static_cast<unsigned char>(at[0])} << 16) |
               (std::uint64_t{static_cast<unsigned char>(at[size / 2])} << 8) |
               static_cast<unsigned char>(at[size - 1]);
    }
    return 0;
}

// Whether `test` holds for one of some 8-byte words that together hold every byte of the
// text and no other: the last word of a longer text overlaps the one before it, and a short
// text is one shortTextWord. For a test that asks whether any byte is of a kind zero is
// not, eight bytes cost one test.
template <typename Test>
bool anyWord(std::string_view text, Test test) {
    const std::size_t size = text.size();
    if (size < 8) {
        return size > 0 && test(shortTextWord(text));
    }
    std::uint64_t word = 0;
    for (std::size_t start = 0; start + 8 <= size; start += 8) {
        std::memcpy(&word, text.data() + start, 8);
        if (test(word)) {
            return true;
        }
    }
    if (size % 8 == 0) {
        return false;
    }
    std::memcpy(&word, text.data() + size - 8, 8);
    return test(word);
}

// Copies `bytes` to `out`, which has room for them, and gives the byte after them.
inline char* putBytes(char* out, std::string_view bytes) {
    if (!bytes.empty()) {  // an empty text may have no bytes at all to point at
        std::memcpy(out, bytes.data(), bytes.size());
    }
    return out + bytes.size();
}

// A to Z become a to z (what the C library's tolower does in the default locale); every
// other byte stays.
constexpr char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The other way: a to z become A to Z; every other byte stays.
constexpr char asciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

inline bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i] && asciiLower(a[i]) != asciiLower(b[i])) {
            return false;
        }
    }
    return true;
}

inline bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           equalsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

inline bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// The text without the blanks and tabs at either end.
inline std::string_view trimmedBlanks(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}
