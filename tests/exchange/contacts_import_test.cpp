// The import over the inputs its caller opens: each input's contacts read in turn, those met
// already (in the book, in an input before, earlier in the same input) taken out and
// counted in the input they came from, also when the book is checked again later; an input
// that cannot be read, or is refused, ends the import there.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "exchange/contacts_import.h"
#include "exchange/vcard_reader.h"
#include "exchange_test_values.h"
#include "store/contact_table.h"

using exchange_test::rangeSourceOf;
using exchange_test::Texts;

namespace {

ContactTable tableOf(const std::vector<Texts>& contacts) {
    ContactTable table;
    for (const Texts& contact : contacts) {
        table.push_back(0, contact.firstName, contact.lastName, contact.mobile);
    }
    return table;
}

std::vector<Texts> textsOf(const ContactTable& table) {
    std::vector<Texts> texts;
    for (std::size_t i = 0; i < table.size(); ++i) {
        texts.push_back({std::string(table.firstName(i)), std::string(table.lastName(i)),
                         std::string(table.mobile(i))});
    }
    return texts;
}

std::string card(const Texts& contact) {
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nN:" + contact.lastName + ";" + contact.firstName +
           ";;;\r\nTEL;TYPE=CELL:" + contact.mobile + "\r\nEND:VCARD\r\n";
}

// Standard input, say: the bytes handed over whole.
InputOpener heldWhole(std::string bytes) {
    return [bytes](const InputReader& read) -> std::string {
        return read({bytes, {}, 0}) ? "" : "it could not be read";
    };
}

// A file: the bytes handed over to be read from any offset.
InputOpener readFromAnyOffset(std::string bytes) {
    return [bytes](const InputReader& read) -> std::string {
        return read({{}, rangeSourceOf(bytes), bytes.size()}) ? "" : "it could not be read";
    };
}

const Texts ANN{"Ann", "Lee", "111"};
const Texts BOB{"Bob", "Smith", "222"};
const Texts CID{"Cid", "Doe", "333"};
const Texts DAN{"Dan", "Roe", "444"};
const Texts EVE{"Eve", "Fox", "555"};

std::vector<std::size_t> alreadyThereOf(const ContactsImport& import) {
    std::vector<std::size_t> counts;
    for (const ImportedInput& input : import.inputs) {
        counts.push_back(input.alreadyThere);
    }
    return counts;
}

std::vector<std::size_t> endsOf(const ContactsImport& import) {
    std::vector<std::size_t> ends;
    for (const ImportedInput& input : import.inputs) {
        ends.push_back(input.end);
    }
    return ends;
}

// Three inputs against a book of two: a CSV held whole repeating one of the book's and one
// of its own, a vCard file repeating one of the CSV's and one of the book's, a vCard held
// whole with nothing met.
ContactsImport threeInputsImported() {
    const ContactTable book = tableOf({ANN, BOB});
    return importContacts(
        book,
        {heldWhole("First Name,Last Name,Mobile Phone\r\nAnn,Lee,111\r\nCid,Doe,333\r\n"
                   "Cid,Doe,333\r\n"),
         readFromAnyOffset(card(CID) + card(DAN) + card(BOB)), heldWhole(card(EVE))},
        "");
}

TEST(ContactsImport, EachInputCountsItsOwnContactsMetAlready) {
    const ContactsImport import = threeInputsImported();
    ASSERT_FALSE(import.failed) << import.failure;
    ASSERT_EQ(import.inputs.size(), 3u);
    EXPECT_EQ(textsOf(import.adds), (std::vector<Texts>{CID, DAN, EVE}));
    EXPECT_EQ(import.inputs[0].read.contactsRead, 3u);
    EXPECT_EQ(import.inputs[1].read.contactsRead, 3u);
    EXPECT_EQ(import.inputs[2].read.contactsRead, 1u);
    EXPECT_EQ(alreadyThereOf(import), (std::vector<std::size_t>{2, 2, 0}));
    EXPECT_EQ(endsOf(import), (std::vector<std::size_t>{1, 2, 3}));
}

// The book as another program left it by the time of the save: what it holds by then is
// taken out too, and counted in the input it came from, however often the book is checked.
TEST(ContactsImport, ACheckAgainstTheBookAsItIsNowCountsInTheInputsTheyCameFrom) {
    ContactsImport import = threeInputsImported();
    ASSERT_FALSE(import.failed) << import.failure;
    takeOutMetAlready(tableOf({ANN, BOB, DAN, EVE}), import.adds, import.inputs, "");
    EXPECT_EQ(textsOf(import.adds), (std::vector<Texts>{CID}));
    EXPECT_EQ(alreadyThereOf(import), (std::vector<std::size_t>{2, 3, 1}));
    EXPECT_EQ(endsOf(import), (std::vector<std::size_t>{1, 1, 1}));
    takeOutMetAlready(tableOf({CID}), import.adds, import.inputs, "");
    EXPECT_TRUE(import.adds.empty());
    EXPECT_EQ(alreadyThereOf(import), (std::vector<std::size_t>{3, 3, 1}));
    EXPECT_EQ(endsOf(import), (std::vector<std::size_t>{0, 0, 0}));
}

// The counts of changed fields and of what is not kept cover the contacts added alone: a
// contact met already takes its counts out of its input's report, however often the book is
// checked, and the tallies of those left follow them to their new places.
TEST(ContactsImport, TheCountsOfAnInputCoverOnlyTheContactsItAdds) {
    const std::string rows =
        "First Name,Last Name,Mobile Phone,E-mail 1 - Value\r\n"
        "Ann,Lee,111,ann@example.com\r\n"
        "Cid,,333,cid@example.com\r\n"
        "Dan,,444,d@example.com ::: dan@example.com\r\n"
        "Eve,,555,\r\n";
    const auto counts = [](const ContactsImport& import) {
        const ImportReport& report = import.inputs.at(1).read;
        return std::vector<std::size_t>{report.missingFields, report.notKept.emails,
                                        report.tallies.size()};
    };
    // A first input before it, so that its contacts do not start the adds.
    ContactsImport import =
        importContacts(tableOf({ANN}), {heldWhole(card(BOB)), readFromAnyOffset(rows)}, "");
    ASSERT_FALSE(import.failed) << import.failure;
    EXPECT_EQ(import.inputs[1].alreadyThere, 1u);
    EXPECT_EQ(counts(import), (std::vector<std::size_t>{3, 3, 3}));
    takeOutMetAlready(tableOf({{"Dan", "-", "444"}}), import.adds, import.inputs, "");
    EXPECT_EQ(counts(import), (std::vector<std::size_t>{2, 1, 2}));
    takeOutMetAlready(tableOf({{"Eve", "-", "555"}}), import.adds, import.inputs, "");
    EXPECT_EQ(counts(import), (std::vector<std::size_t>{1, 1, 1}));
    EXPECT_EQ(textsOf(import.adds), (std::vector<Texts>{BOB, {"Cid", "-", "333"}}));
    EXPECT_EQ(import.inputs[0].read.missingFields, 0u);
}

struct FailureCase {
    const char* name;
    InputOpener second;
    const char* failure;
};

TEST(ContactsImport, AnInputThatCannotBeReadOrIsRefusedEndsTheImportThere) {
    const std::string vcard = card(DAN);
    const RangeSource bytesAt = rangeSourceOf(vcard);
    const std::vector<FailureCase> cases = {
        {"not opened", [](const InputReader&) -> std::string { return "it is a directory"; },
         "it is a directory"},
        {"refused", heldWhole(""), "the file is empty"},
        {"failing to be read",
         [&](const InputReader& read) -> std::string {
             const RangeSource failing = [&](std::uint64_t offset, char* into,
                                             std::size_t room) -> long long {
                 return offset > 0 ? -1 : bytesAt(offset, into, room / 2);
             };
             return read({{}, failing, vcard.size()}) ? "" : "a read failed";
         },
         "a read failed"},
    };
    for (const FailureCase& c : cases) {
        bool thirdOpened = false;
        const ContactsImport import =
            importContacts(ContactTable(),
                           {heldWhole(card(ANN)), c.second,
                            [&](const InputReader& read) {
                                thirdOpened = true;
                                return read({card(BOB), {}, 0}) ? "" : "?";
                            }},
                           "");
        EXPECT_TRUE(import.failed) << c.name;
        EXPECT_EQ(import.failedInput, 1u) << c.name;
        EXPECT_EQ(import.failure, c.failure) << c.name;
        EXPECT_EQ(import.inputs.size(), 1u) << c.name;
        EXPECT_FALSE(thirdOpened) << c.name;
    }
}

// A vCard input large enough to be read in parts side by side: what tells how its text was
// read comes from whichever part met it, and an input in UTF-16, or with a set named for
// text not in UTF-8, is read whole and gives every card.
TEST(LargeInput, TellsHowItsTextWasReadFromAnyPart) {
    const std::size_t cards = 3 * VCARD_PART_MINIMUM_BYTES / 80;
    std::string utf8;
    for (std::size_t i = 0; i < cards; ++i) {
        utf8 += card({"Ann", "Lee", std::to_string(i)});
    }
    // The one card that is not UTF-8, in the last part: Pawe\u0142 in Windows-1250.
    const std::string legacy = utf8 + card({"Pawe\xb3", "Lee", "x"});
    std::string utf16 = "\xff\xfe";  // the cards are ASCII: a zero byte after each
    for (const char c : utf8) {
        utf16 += {c, '\0'};
    }
    struct Case {
        const char* what;
        const std::string& bytes;
        std::string charset;
        std::string readAs;
        std::size_t contacts;
        std::string lastFirstName;
    };
    const Case cases[] = {
        {"UTF-8 throughout", utf8, "", "", cards, "Ann"},
        {"a card not UTF-8", legacy, "", "Windows-1252", cards + 1, "Pawe\u00b3"},
        {"a card not UTF-8, its set named", legacy, "windows-1250", "windows-1250", cards + 1,
         "Pawe\u0142"},
        {"UTF-16", utf16, "", "UTF-16LE", cards, "Ann"},
    };
    for (const Case& c : cases) {
        ContactTable table;
        ImportReport report;
        ASSERT_TRUE(readContactsExchangeInPartsInto(rangeSourceOf(c.bytes), c.bytes.size(), 4,
                                                    table, report, c.charset))
            << c.what;
        EXPECT_EQ(report.textReadAs, c.readAs) << c.what;
        ASSERT_EQ(table.size(), c.contacts) << c.what;
        EXPECT_EQ(table.firstName(table.size() - 1), c.lastFirstName) << c.what;
        EXPECT_EQ(report.unusableCount, 0u) << c.what;
    }
}

// Binary bytes are refused from the first window: the rest of a large input, which could
// fail to be read or take long, is never read.
TEST(LargeInput, OfBinaryBytesIsRefusedFromItsStart) {
    const std::uint64_t size = std::uint64_t{64} << 20;
    const RangeSource onlyTheStart = [](std::uint64_t offset, char* into,
                                        std::size_t room) -> long long {
        if (offset + room > VCARD_WINDOW_BYTES) {
            return -1;
        }
        for (std::size_t i = 0; i < room; ++i) {
            into[i] = static_cast<char>((offset + i) * 167 % 256);
        }
        return static_cast<long long>(room);
    };
    for (const std::size_t threads : {std::size_t{1}, std::size_t{4}}) {
        ContactTable table;
        ImportReport report;
        EXPECT_TRUE(readContactsExchangeInPartsInto(onlyTheStart, size, threads, table, report))
            << threads;
        EXPECT_TRUE(report.refused) << threads;
        EXPECT_EQ(report.refusal, "not a vCard or CSV file") << threads;
        EXPECT_TRUE(table.empty()) << threads;
    }
}

}  // namespace
