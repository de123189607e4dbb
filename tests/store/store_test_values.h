// Helpers for the store's tests on every platform: whole-file reads and writes, folder
// listings, bytes made printable, and the names and ids of a list of contacts.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "store/contact.h"

namespace store_test {

inline std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    ASSERT_TRUE(out) << "could not write " << path;
}

// The names in a directory, "." and ".." left out, sorted.
inline std::vector<std::string> listDirectory(const std::string& path = ".") {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(path, error)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

inline std::string printable(const std::string& bytes) {
    std::ostringstream out;
    for (const unsigned char c : bytes) {
        if (c == '\r') {
            out << "\\r";
        } else if (c == '\n') {
            out << "\\n";
        } else if (c < 32 || c >= 127) {
            out << "\\x" << std::hex << static_cast<int>(c) << std::dec;
        } else {
            out << c;
        }
    }
    return out.str();
}

inline std::vector<std::string> firstNamesOf(const std::vector<Contact>& list) {
    std::vector<std::string> names;
    for (const Contact& contact : list) {
        names.push_back(contact.firstName);
    }
    return names;
}

inline std::vector<std::int32_t> idsOf(const std::vector<Contact>& list) {
    std::vector<std::int32_t> ids;
    for (const Contact& contact : list) {
        ids.push_back(contact.id);
    }
    return ids;
}

}  // namespace store_test
