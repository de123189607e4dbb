// The store against a plain model of it, on random lists and random changes: after every
// load, add, edit and delete, `contacts` holds what the model holds, in the same order, the
// first contact with an id is the model's, and the file holds the model's bytes. The model
// is written in the tests on its own terms: a stable sort by first name as unsigned bytes, lines
// split on "|" with empty pieces dropped, the id read by a string stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "store/contact_list.h"
#include "store/contacts_file.h"
#include "store_test_values.h"
#include "test_support.h"

using store_test::linesOf;
using store_test::printable;
using store_test::readBytes;
using store_test::sortByFirstName;
using store_test::writeBytes;

namespace {

// ---------------------------------------------------------------------------------------
// The model

int firstWithId(const std::vector<Contact>& list, std::int32_t id) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].id == id) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// The reader: lines end at a line feed (a carriage return before it dropped), lines without
// "|" skipped, the non-empty pieces between "|" taken, the id by stream input; then ids
// made unique: repeated and missing ones get the smallest values unused, in line order.
std::vector<Contact> modelLoad(const std::string& bytes) {
    std::vector<Contact> list;
    std::vector<bool> needsId;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        const bool fed = end != std::string::npos;
        if (!fed) {
            end = bytes.size();
        }
        std::string line = bytes.substr(start, end - start);
        start = end + 1;
        if (fed && !line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.find('|') == std::string::npos) {
            continue;
        }
        std::vector<std::string> pieces;
        std::string piece;
        for (const char c : line + "|") {
            if (c == '|') {
                if (!piece.empty()) {
                    pieces.push_back(piece);
                }
                piece.clear();
            } else {
                piece.push_back(c);
            }
        }
        pieces.resize(std::max<std::size_t>(pieces.size(), 4));
        Contact contact{0, pieces[1], pieces[2], pieces[3]};
        std::istringstream idText(pieces[0]);
        std::int32_t id = 0;
        const bool hasId = static_cast<bool>(idText >> id);
        contact.id = hasId ? id : 0;
        list.push_back(contact);
        needsId.push_back(!hasId);
    }
    std::set<std::int32_t> kept;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (!needsId[i] && !kept.insert(list[i].id).second) {
            needsId[i] = true;
        }
    }
    std::int32_t candidate = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (needsId[i]) {
            while (kept.count(candidate) != 0) {
                ++candidate;
            }
            list[i].id = candidate++;
        }
    }
    return list;
}

// ---------------------------------------------------------------------------------------
// Random contents

class Random {
  public:
    explicit Random(unsigned seed) : engine_(seed) {}

    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(engine_); }
    bool chance(int percent) { return below(100) < percent; }

    // Short texts from few bytes, so that many names are equal or prefixes of one another;
    // bytes above 127; now and then a long text, beyond what a record holds joined; with
    // `anyByte`, also "|" and line feeds, which only the list (never a file line) can hold.
    std::string text(bool anyByte) {
        static const std::string plain = "aAb\xc3\xe9\xff 1";
        static const std::string any = "aAb\xc3\xff|\n\r";
        const std::string& bytes = anyByte ? any : plain;
        const int length = chance(3) ? 250 + below(20) : below(4);
        std::string result;
        for (int i = 0; i < length; ++i) {
            result.push_back(
                bytes[static_cast<std::size_t>(below(static_cast<int>(bytes.size())))]);
        }
        return result;
    }

    Contact contact(std::int32_t id, bool anyByte) {
        return Contact{id, text(anyByte), text(anyByte), text(anyByte)};
    }

    // A file with the reader's every case: lines without "|", empty lines, short lines,
    // runs of "|", pieces beyond the fourth, ids missing, repeated and out of range, line
    // feeds with and without carriage returns, a last line with and without its end.
    std::string file(int lines) {
        static const char* const ids[] = {"1", "2",  "3",    "0",          "-7",          "x",
                                          "",  " 4", "5abc", "2147483647", "99999999999", "+8"};
        std::string bytes;
        for (int i = 0; i < lines; ++i) {
            const int kind = below(10);
            if (kind == 0) {
                bytes += chance(50) ? "" : "no bar here";
            } else {
                std::string line = ids[below(12)];
                const int pieces = kind == 1 ? below(4) : 3 + below(2);
                for (int p = 0; p < pieces; ++p) {
                    line += chance(10) ? "||" : "|";
                    line += text(false);
                }
                if (chance(10)) {
                    line += "|";
                }
                bytes += line;
            }
            if (i + 1 < lines || chance(50)) {
                bytes += chance(70) ? "\r\n" : "\n";
            }
        }
        return bytes;
    }

  private:
    std::mt19937 engine_;
};

std::string describe(const std::vector<Contact>& list) {
    std::string text;
    for (const Contact& c : list) {
        text += "{" + std::to_string(c.id) + " " + printable(c.firstName) + " / " +
                printable(c.lastName) + " / " + printable(c.mobile) + "} ";
    }
    return text;
}

class ContactStoreModelTest : public store_test::WorkingFolderTest {
  protected:
    // The store and the model agree: the same contacts in the same order, and the file
    // holds the model's bytes when `saved`.
    void expectAgreement(const std::vector<Contact>& model, bool saved, const std::string& step) {
        ASSERT_TRUE(contacts == model)
            << step << "\nstore: " << describe(contacts.toList()) << "\nmodel: " << describe(model);
        if (saved) {
            const std::string bytes = readBytes(CONTACTS_FILE_NAME);
            ASSERT_EQ(bytes, linesOf(model)) << step << "\n" << printable(bytes);
        }
    }

    std::int32_t someId(Random& random, const std::vector<Contact>& model) {
        if (model.empty() || random.chance(10)) {
            return 1000 + random.below(5);  // most likely no contact has it
        }
        return model[static_cast<std::size_t>(random.below(static_cast<int>(model.size())))].id;
    }

    // Random adds, edits and deletes on the store and the model; the texts of the changes
    // hold "|" and line feeds when `anyByte`.
    void changeAtRandom(Random& random, std::vector<Contact>& model, int changes, bool anyByte) {
        bool saved = false;  // the file holds what was loaded until the first save
        for (int step = 0; step < changes; ++step) {
            const int kind = random.below(3);
            if (kind == 0) {
                // Ids of the model now and then, so that two contacts share one.
                const std::int32_t id = random.chance(20) ? someId(random, model)
                                                          : 2000 + static_cast<std::int32_t>(step);
                const Contact added = random.contact(id, anyByte);
                const int position = addContact(added);
                saved = true;
                model.push_back(added);
                sortByFirstName(model);
                ASSERT_EQ(position, firstWithId(model, id)) << "add " << step;
            } else if (kind == 1) {
                const Contact edited = random.contact(someId(random, model), anyByte);
                const int position = updateContact(edited);
                const int at = firstWithId(model, edited.id);
                if (at != -1) {
                    model[static_cast<std::size_t>(at)] = edited;
                    sortByFirstName(model);
                    saved = true;
                }
                ASSERT_EQ(position, firstWithId(model, edited.id)) << "edit " << step;
            } else {
                const std::int32_t id = someId(random, model);
                deleteContact(id);
                const int at = firstWithId(model, id);
                if (at != -1) {
                    model.erase(model.begin() + at);
                    sortByFirstName(model);
                    saved = true;
                }
            }
            expectAgreement(model, saved, "change " + std::to_string(step));
            const std::int32_t probe = someId(random, model);
            ASSERT_EQ(findContactIndex(probe), firstWithId(model, probe)) << "find " << step;
        }
    }
};

TEST_F(ContactStoreModelTest, LoadsAndChangesOfRandomFilesFollowTheModel) {
    Random random(20261222);
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string file = random.file(random.below(40));
        writeBytes(CONTACTS_FILE_NAME, file);
        contacts.clear();
        loadContacts();
        std::vector<Contact> model = modelLoad(file);
        // Loading does not sort; the first save sorts it all.
        expectAgreement(model, false, "load of " + printable(file));
        changeAtRandom(random, model, 12, false);

        // What was saved loads back as the reader reads it.
        const std::string saved = readBytes(CONTACTS_FILE_NAME);
        contacts.clear();
        loadContacts();
        expectAgreement(modelLoad(saved), false, "reload");
    }
}

TEST_F(ContactStoreModelTest, ChangesOfListsHoldingAnyBytesFollowTheModel) {
    Random random(77);
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::vector<Contact> model;
        const int size = random.below(30);
        for (int i = 0; i < size; ++i) {
            // Ids repeat now and then: the first contact with one is the one acted on.
            model.push_back(random.contact(random.chance(15) ? 1 : i + 10, true));
        }
        // The file this run last read is an empty one: the saves find it as they left it.
        writeBytes(CONTACTS_FILE_NAME, "");
        loadContacts();
        resetProgramState(model);
        expectAgreement(model, false, "start");
        changeAtRandom(random, model, 15, true);
    }
}

// A list sorted by its first save stays sorted through many changes, and each change moves
// one contact: a long run of them on a bigger list still gives the model's order.
TEST_F(ContactStoreModelTest, ALongRunOfChangesOnABiggerListFollowsTheModel) {
    Random random(4242);
    std::vector<Contact> written;
    for (int i = 0; i < 400; ++i) {
        written.push_back(random.contact(i, false));
    }
    writeBytes(CONTACTS_FILE_NAME, linesOf(written));
    contacts.clear();
    loadContacts();
    std::vector<Contact> model = modelLoad(linesOf(written));
    expectAgreement(model, false, "load");
    changeAtRandom(random, model, 150, false);
}

}  // namespace
