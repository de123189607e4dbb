// Helpers for the store's tests on every platform: whole-file reads and writes, folder
// listings, bytes made printable, the names and ids of a list of contacts, and their order.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "store/contact.h"
#include "test_support.h"

// The book's name in the working directory, where the program keeps it.
inline const std::string FILE_NAME = "Contacts.txt";

namespace store_test {

// Each test runs in a fresh folder of its own under the temporary directory, its working
// directory while it runs, over the state of a freshly started program; the previous
// working directory comes back and the folder is removed afterwards.
class WorkingFolderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        previous_ = std::filesystem::current_path();
        std::random_device random;
        for (int attempt = 0; attempt < 100 && folder_.empty(); ++attempt) {
            const std::filesystem::path candidate =
                std::filesystem::temp_directory_path() /
                ("store_test_" + std::to_string(random()) + std::to_string(random()));
            std::error_code error;
            if (std::filesystem::create_directory(candidate, error)) {
                folder_ = candidate;
            }
        }
        ASSERT_FALSE(folder_.empty()) << "no fresh folder under the temporary directory";
        std::filesystem::current_path(folder_);
        resetProgramState();
    }

    void TearDown() override {
        resetProgramState();
        std::error_code error;
        std::filesystem::current_path(previous_, error);
        if (!folder_.empty()) {
            std::filesystem::remove_all(folder_, error);
        }
    }

  private:
    std::filesystem::path previous_;
    std::filesystem::path folder_;
};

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

// A contact's line as the file keeps it, written out plainly (not by the program's own
// writer), and the lines of a list one after another.
inline std::string lineOf(const Contact& contact) {
    return std::to_string(contact.id) + "|" + contact.firstName + "|" + contact.lastName + "|" +
           contact.mobile + "\r\n";
}

inline std::string linesOf(const std::vector<Contact>& list) {
    std::string bytes;
    for (const Contact& contact : list) {
        bytes += lineOf(contact);
    }
    return bytes;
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

// The book's order, written here on its own terms: first names compared as unsigned bytes,
// equal names kept in the order they came.
inline bool firstNameBefore(const Contact& a, const Contact& b) {
    return std::lexicographical_compare(a.firstName.begin(), a.firstName.end(), b.firstName.begin(),
                                        b.firstName.end(), [](char x, char y) {
                                            return static_cast<unsigned char>(x) <
                                                   static_cast<unsigned char>(y);
                                        });
}

inline void sortByFirstName(std::vector<Contact>& list) {
    std::stable_sort(list.begin(), list.end(), firstNameBefore);
}

}  // namespace store_test
