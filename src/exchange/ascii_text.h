// Small helpers over ASCII text that the readers share: names of properties, parameters
// and columns are compared without regard to case, and only ASCII letters fold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

// Whether `test` holds for one of some 8-byte words that together hold every byte of the text
// and no other: the last word of a longer text overlaps the one before it, and a short
// text's word repeats some of its bytes or is filled with zeros. For a test that asks
// whether any byte is of a kind zero is not, eight bytes cost one test.
template <typename Test>
bool anyWord(std::string_view text, Test test) {
    const char* const at = text.data();
    const std::size_t size = text.size();
    std::uint64_t word = 0;
    if (size >= 8) {
        for (std::size_t start = 0; start + 8 <= size; start += 8) {
            std::memcpy(&word, at + start, 8);
            if (test(word)) {
                return true;
            }
        }
        if (size % 8 == 0) {
            return false;
        }
        std::memcpy(&word, at + size - 8, 8);
        return test(word);
    }
    if (size >= 4) {
        std::uint32_t first = 0;
        std::uint32_t last = 0;
        std::memcpy(&first, at, 4);
        std::memcpy(&last, at + size - 4, 4);
        word = (static_cast<std::uint64_t>(first) << 32) | last;
    } else if (size > 0) {
        word = (std::uint64_t{static_cast<unsigned char>(at[0])} << 16) |
               (std::uint64_t{static_cast<unsigned char>(at[size / 2])} << 8) |
               static_cast<unsigned char>(at[size - 1]);
    } else {
        return false;
    }
    return test(word);
}

inline char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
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
