// Loading takes the common line, "id|first|last|mobile" and CR LF in under 64 bytes, by a
// quicker way than the others. These cases stand at the edges of that way: each line is
// read alone and between common lines, must give the contact the general reader gives, and
// must come out of the next save as that contact's line, never as the bytes read when they
// differ from it. A second table checks the order a load notes, which decides whether the
// first save sorts.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "store/contact_list.h"
#include "store/contacts_file.h"
#include "store_test_values.h"
#include "test_support.h"

using store_test::lineOf;
using store_test::printable;
using store_test::readBytes;
using store_test::writeBytes;

namespace {

struct LineCase {
    const char* name;
    std::string line;
    Contact contact;  // as loaded; a line without an id gets 0, which no other contact has
};

void PrintTo(const LineCase& c, std::ostream* out) {
    *out << c.name;
}

// A line of `length` bytes, CR LF included, with a long last name.
std::string lineOfLength(std::size_t length) {
    const std::string frame = "5|Ann||555\r\n";
    return "5|Ann|" + std::string(length - frame.size(), 'x') + "|555\r\n";
}

Contact withLastNameOfLength(std::size_t length) {
    const std::string frame = "5|Ann||555\r\n";
    return {5, "Ann", std::string(length - frame.size(), 'x'), "555"};
}

class LoadLineEdges : public store_test::WorkingFolderTest,
                      public ::testing::WithParamInterface<LineCase> {};

TEST_P(LoadLineEdges, GivesTheContactAndSavesItsOwnLine) {
    const LineCase& c = GetParam();
    // Common lines around it, with ids the case does not use; sorted, so that the save
    // keeps the order and the case's line stays where it was read.
    const Contact before{900001, "!", "Bb", "1"};
    const Contact after{900002, "\x7f", "Cc", "2"};
    for (const bool alone : {true, false}) {
        SCOPED_TRACE(alone ? "alone" : "between common lines");
        // A line without a line end can only be the last.
        const bool followed = !alone && c.line.back() == '\n';
        const std::string file =
            alone ? c.line : lineOf(before) + c.line + (followed ? lineOf(after) : "");
        writeBytes(CONTACTS_FILE_NAME, file);
        resetProgramState();
        loadContacts();
        std::vector<Contact> expected;
        if (!alone) {
            expected.push_back(before);
        }
        expected.push_back(c.contact);
        if (followed) {
            expected.push_back(after);
        }
        ASSERT_TRUE(contacts == expected) << printable(file);

        saveContacts();
        std::string written;
        for (const Contact& contact : expected) {
            written += lineOf(contact);
        }
        EXPECT_EQ(printable(readBytes(CONTACTS_FILE_NAME)), printable(written));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, LoadLineEdges,
    ::testing::Values(LineCase{"Common", "7|Ann|Lee|555\r\n", {7, "Ann", "Lee", "555"}},
                      LineCase{"EightDigitId", "12345678|A|B|C\r\n", {12345678, "A", "B", "C"}},
                      LineCase{"NineDigitId", "123456789|A|B|C\r\n", {123456789, "A", "B", "C"}},
                      LineCase{"TenDigitId", "2147483647|A|B|C\r\n", {2147483647, "A", "B", "C"}},
                      LineCase{"IdTooLarge", "2147483648|A|B|C\r\n", {0, "A", "B", "C"}},
                      LineCase{"IdZero", "0|A|B|C\r\n", {0, "A", "B", "C"}},
                      LineCase{"NegativeId", "-5|A|B|C\r\n", {-5, "A", "B", "C"}},
                      LineCase{"LeadingZero", "007|A|B|C\r\n", {7, "A", "B", "C"}},
                      LineCase{"PlusSign", "+5|A|B|C\r\n", {5, "A", "B", "C"}},
                      LineCase{"SpaceBeforeId", " 5|A|B|C\r\n", {5, "A", "B", "C"}},
                      LineCase{"LetterAfterDigits", "1234567a|A|B|C\r\n", {1234567, "A", "B", "C"}},
                      LineCase{"LetterInEightDigits", "12a45678|A|B|C\r\n", {12, "A", "B", "C"}},
                      LineCase{"ColonAfterDigit", "5:|A|B|C\r\n", {5, "A", "B", "C"}},
                      LineCase{"NoCarriageReturn", "5|A|B|C\n", {5, "A", "B", "C"}},
                      LineCase{"CarriageReturnInMobile", "5|A|B|C\r\r\n", {5, "A", "B", "C\r"}},
                      LineCase{"EmptyPiece", "5|A||B|C\r\n", {5, "A", "B", "C"}},
                      LineCase{"SeparatorAtTheEnd", "5|A|B|C|\r\n", {5, "A", "B", "C"}},
                      LineCase{"FourTexts", "5|A|B|C|D\r\n", {5, "A", "B", "C"}},
                      LineCase{"TwoTexts", "5|A|B\r\n", {5, "A", "B", ""}},
                      LineCase{"EmptyMobile", "5|A|B|\r\n", {5, "A", "B", ""}},
                      LineCase{"NoLineEnd", "5|A|B|C", {5, "A", "B", "C"}},
                      LineCase{"Of63Bytes", lineOfLength(63), withLastNameOfLength(63)},
                      LineCase{"Of64Bytes", lineOfLength(64), withLastNameOfLength(64)},
                      LineCase{"Of65Bytes", lineOfLength(65), withLastNameOfLength(65)},
                      LineCase{"Of300Bytes", lineOfLength(300), withLastNameOfLength(300)}),
    [](const ::testing::TestParamInfo<LineCase>& line) { return std::string(line.param.name); });

// Two first names in the order of the file's lines, and whether that is the sorted order
// (unsigned bytes): when a load takes them for sorted, the first save sorts nothing.
struct OrderCase {
    const char* name;
    std::string first;
    std::string second;
    bool sorted;
};

void PrintTo(const OrderCase& c, std::ostream* out) {
    *out << c.name;
}

class LoadOrderEdges : public store_test::WorkingFolderTest,
                       public ::testing::WithParamInterface<OrderCase> {};

TEST_P(LoadOrderEdges, TheFirstSaveSortsWhatIsOutOfOrder) {
    const OrderCase& c = GetParam();
    const Contact first{1, c.first, "x", "1"};
    const Contact second{2, c.second, "y", "2"};
    writeBytes(CONTACTS_FILE_NAME, lineOf(first) + lineOf(second));
    loadContacts();
    // Sorts after both, whatever they are.
    const Contact added{3, "\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff", "z", "3"};
    addContact(added);
    const std::string expected = c.sorted ? lineOf(first) + lineOf(second) + lineOf(added)
                                          : lineOf(second) + lineOf(first) + lineOf(added);
    EXPECT_EQ(printable(readBytes(CONTACTS_FILE_NAME)), printable(expected));
}

INSTANTIATE_TEST_SUITE_P(
    Names, LoadOrderEdges,
    ::testing::Values(OrderCase{"Equal", "Ann", "Ann", true},
                      OrderCase{"Rising", "Ann", "Bob", true},
                      OrderCase{"Falling", "Bob", "Ann", false},
                      OrderCase{"PrefixFirst", "A", "Ab", true},
                      OrderCase{"PrefixSecond", "Ab", "A", false},
                      OrderCase{"DifferAtTheEighthByte", "Abcdefgh", "Abcdefgg", false},
                      OrderCase{"DifferAtTheNinthByte", "Abcdefghi", "Abcdefgha", false},
                      OrderCase{"EightBytesThenLonger", "Abcdefgh", "Abcdefghz", true},
                      OrderCase{"LongerThenEightBytes", "Abcdefghz", "Abcdefgh", false},
                      OrderCase{"LongEqual", "Abcdefghijklmnop", "Abcdefghijklmnop", true},
                      OrderCase{"LongDifferLate", "Abcdefghijklmnoq", "Abcdefghijklmnop", false},
                      OrderCase{"ByteAbove127First", "A\xe9", "Az", false},
                      OrderCase{"ByteAbove127Second", "Az", "A\xe9", true},
                      OrderCase{"ZeroByteBeforeShorter", std::string("A\0", 2), "A", false},
                      OrderCase{"ShorterBeforeZeroByte", "A", std::string("A\0", 2), true}),
    [](const ::testing::TestParamInfo<OrderCase>& names) { return std::string(names.param.name); });

}  // namespace
