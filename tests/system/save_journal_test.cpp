// The journal's own format: what it reads back as, and how it judges the file it is kept
// for.
#include "system/save_journal.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace {

// Two versions of a contacts file, the new one the longer.
const std::string OLD_BYTES = "7|Ann|Lee|5551\r\n8|Bob|Sm|5552\r\n";
const std::string NEW_BYTES = "7|Ann|Lee|5551\r\n8|Bob|Smith-Jones|5552\r\n9|Cid|Roe|5553\r\n";

// The format: a journal reads back as itself, and any journal cut short reads as none.
TEST(SaveJournalFormat, ReadsBackWholeAndNeverCut) {
    const SaveJournal journal{12, 34, OLD_BYTES, NEW_BYTES};
    const std::string bytes = encodeSaveJournal(journal);
    const std::optional<SaveJournal> read = decodeSaveJournal(bytes);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->device, 12u);
    EXPECT_EQ(read->inode, 34u);
    EXPECT_EQ(read->oldBytes, OLD_BYTES);
    EXPECT_EQ(read->newBytes, NEW_BYTES);
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        EXPECT_FALSE(decodeSaveJournal(std::string_view(bytes).substr(0, length)).has_value())
            << "cut to " << length << " bytes";
    }
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        std::string changed = bytes;
        changed[at] = static_cast<char>(changed[at] ^ 0x20);
        EXPECT_FALSE(decodeSaveJournal(changed).has_value()) << "byte " << at << " changed";
    }
}

// Every state an in-place write can be cut off in is taken as torn; any other is not.
TEST(SaveJournalFormat, EveryCutOfTheWriteIsTornAndNothingElse) {
    const SaveJournal shorter{1, 2, NEW_BYTES, OLD_BYTES};  // the new version is the shorter
    for (const SaveJournal& journal : {SaveJournal{1, 2, OLD_BYTES, NEW_BYTES}, shorter}) {
        const std::string& oldBytes = journal.oldBytes;
        const std::string& newBytes = journal.newBytes;
        for (std::size_t written = 0; written <= newBytes.size(); ++written) {
            std::string file = newBytes.substr(0, written);
            if (written < oldBytes.size()) {
                file += oldBytes.substr(written);
            }
            const JournalVerdict verdict = judgeSaveJournal(journal, 1, 2, file);
            if (file == oldBytes || file == newBytes) {
                EXPECT_EQ(verdict, JournalVerdict::Done) << written;
            } else {
                EXPECT_EQ(verdict, JournalVerdict::Torn) << written;
            }
            EXPECT_EQ(judgeSaveJournal(journal, 1, 3, file), JournalVerdict::Unrelated);
            if (verdict == JournalVerdict::Torn) {
                std::string changed = file;
                changed.back() = static_cast<char>(changed.back() ^ 1);
                EXPECT_EQ(judgeSaveJournal(journal, 1, 2, changed), JournalVerdict::Unrelated)
                    << written;
                EXPECT_EQ(judgeSaveJournal(journal, 1, 2, file + "x"), JournalVerdict::Unrelated)
                    << written;
            }
        }
    }
}

}  // namespace
