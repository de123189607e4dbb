#include "app/merge_cards_command.h"

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "app/command_output.h"
#include "app/program_process.h"
#include "exchange/card_patch.h"
#include "exchange/vdir_collection.h"
#include "store/contacts_file.h"
#include "store/link_file.h"
#include "system/durable_file.h"
#include "system/exit_statuses.h"
#include "system/file_messages.h"
#include "system/folder_files.h"
#include "system/large_memory.h"

namespace {

// A file's bytes, or nothing (and the reason told) when it cannot be read.
std::optional<std::string> cardFile(const std::string& path) {
    LargeBytes bytes;
    if (!readWholeFile(path, bytes)) {
        const FileError& error = lastFileError();
        std::fprintf(stderr, "contactbook: %s: %s\n", path.c_str(),
                     error.reason.empty() ? "it could not be read" : error.reason.c_str());
        return std::nullopt;
    }
    return std::string(bytes.data(), bytes.size());
}

const char* fieldName(CardField field) {
    switch (field) {
        case CardField::FirstName:
            return "first name";
        case CardField::LastName:
            return "last name";
        case CardField::Mobile:
            break;
    }
    return "mobile";
}

const std::string& textOf(const CardTexts& texts, CardField field) {
    switch (field) {
        case CardField::FirstName:
            return texts.firstName;
        case CardField::LastName:
            return texts.lastName;
        case CardField::Mobile:
            break;
    }
    return texts.mobile;
}

// The texts both versions of the card `uid` started from, as far as the book's link tells:
// nothing when the book has no link, or its link holds no card of that UID. When A, the
// folder's version, is this program's own last write of the card (its hash the link's), the
// texts another program last wrote into the card, what vdirsyncer saw of it before this
// program's writes; otherwise (another program changed the folder's card since) what the
// book and the card last agreed on. False, told, when the link cannot be read.
bool baseTexts(const std::string& uid, std::string_view a, std::optional<CardTexts>& base) {
    const std::string bookPath = contactsFilePath();
    LinkReading reading;
    {
        // A sync replaces the link under this lock; it is read whole, old or new.
        const FileChangeLock lock(bookPath, false);
        reading = readBookLink(bookPath);
    }
    if (reading.outcome == LinkReading::Damaged || reading.outcome == LinkReading::Unreadable) {
        std::fprintf(stderr, "%s\n", reading.problem.c_str());
        return false;
    }
    for (const LinkedCard& card : reading.link.cards) {
        if (card.uid == uid) {
            const ContactTexts& texts = cardBytesChanged(card, a) ? card.agreed : card.othersWrote;
            base = CardTexts{texts[0], texts[1], texts[2]};
        }
    }
    return true;
}

bool replaced(const std::string& path, std::string_view bytes) {
    const FileInFolder file = fileInFolderOf(path);
    if (replaceFolderFile(file.folder, file.name, bytes).outcome == FolderWrite::Written) {
        return true;
    }
    const FileError& error = lastFileError();
    std::fprintf(stderr, "contactbook: %s: %s\n", path.c_str(),
                 error.reason.empty() ? "it could not be written" : error.reason.c_str());
    return false;
}

}  // namespace

int runMergeCardsCommand(const ProgramRequest& request) {
    prepareCommandOutput();
    const std::string& pathA = request.files.at(0);
    const std::string& pathB = request.files.at(1);
    const std::optional<std::string> a = cardFile(pathA);
    const std::optional<std::string> b = cardFile(pathB);
    if (!a || !b) {
        return EXIT_FAILED;
    }
    const CardReading fromA = cardTexts(*a);
    const CardReading fromB = cardTexts(*b);
    for (const auto& [path, reading] : {std::pair{&pathA, &fromA}, std::pair{&pathB, &fromB}}) {
        if (!reading->oneCard) {
            std::fprintf(stderr,
                         "contactbook: %s: not one vCard that gives a contact; nothing was "
                         "written\n",
                         path->c_str());
            return EXIT_FAILED;
        }
    }
    if (fromA.uid != fromB.uid) {
        std::fprintf(stderr,
                     "contactbook: %s and %s are not one card: their UIDs differ (\"%s\", "
                     "\"%s\"); nothing was written\n",
                     pathA.c_str(), pathB.c_str(), fromA.uid.c_str(), fromB.uid.c_str());
        return EXIT_FAILED;
    }
    std::optional<CardTexts> base;
    if (!baseTexts(fromB.uid, *a, base)) {
        return EXIT_FAILED;
    }
    // Without texts to start from, A's count as unchanged: B whole.
    const MergedCards merged = mergeCards(*a, *b, base.value_or(fromA.texts));
    if (!merged.oneCardEach) {
        return EXIT_FAILED;  // told above; the same reading cannot say otherwise
    }
    for (const MergedCards::Lost& lost : merged.lost) {
        std::fprintf(stderr,
                     "contactbook: %s: its %s \"%s\" is not kept: %s changed it too, to "
                     "\"%s\"\n",
                     pathA.c_str(), fieldName(lost.field), lost.aText.c_str(), pathB.c_str(),
                     textOf(fromB.texts, lost.field).c_str());
    }
    if (!replaced(pathB, merged.bytes) || !replaced(pathA, merged.bytes)) {
        return EXIT_FAILED;
    }
    printStoreNotices();
    return EXIT_DONE;
}
