// The import over the inputs its caller opens: each input's contacts read in turn, those met
// already (in the book, in an input before, earlier in the same input) taken out and
// counted in the input they came from, also when the book is checked again later; an input
// that cannot be read, or is refused, ends the import there.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "exchange/contacts_import.h"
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

}  // namespace
