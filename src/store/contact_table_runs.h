// The table's packing, for the passes over every contact that must not make a Contact of
// each: the file's reader and writer, the search filter, find, list's output and the import's
// duplicate check. Everything else reads the table through contact_table.h alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "store/contact_table.h"

// The three texts as the run "first|last|mobile" in which no text holds "|", when the
// contact keeps them so; `readableAfter` bytes after the run may be read as well (a search
// may load a whole block past its end). Otherwise `joined` is false.
struct ContactTable::FieldRun {
    const char* data;
    std::size_t size;
    bool joined;
    std::size_t readableAfter;
};

// Where the run of the contact at a position lies in loadedBytes(), when the reader marked
// its line as written (appendLoaded's `lineAsWritten`) and the contact is unchanged since;
// `marked` is false otherwise. What a line holds beside its run is the reader's and the
// writer's to know.
struct ContactTable::LoadedRun {
    std::size_t at;
    std::size_t size;
    bool marked;
};

// fieldRun of every contact in turn, `visit(position, run)`, is the one pass a search
// makes, with what it needs of the table looked up once.
//
// appendLoadedRun is appendLoaded for the common line, quicker: the run
// "first|last|mobile" starts `at` bytes into loadedBytes(), the three texts not empty, a
// line end after the run. `afterInOrder`: the reader has compared the first name, as
// unsigned bytes, with that of the contact the table ends with, also a run in the loaded
// bytes, and found it sorts not before it; the table then need not look again.

// Inline: the search filter asks for every contact on every key.
inline ContactTable::FieldRun ContactTable::fieldRun(std::size_t position) const {
    const Record& record = records_[position];
    if (record.where == Apart) {
        return {nullptr, 0, false, 0};
    }
    const std::size_t size = runSize(record);
    const std::size_t end = record.at + size;
    if (record.where == InLoaded) {
        // Zero bytes follow the last one.
        return {loaded_.data() + record.at, size, true, loaded_.size() - end + 1};
    }
    return {added_.data() + record.at, size, true, added_.size() - end};
}

template <typename Visit>
void ContactTable::forEachFieldRun(Visit visit) const {
    const Record* const records = records_.data();
    const std::size_t count = records_.size();
    const char* const loaded = loaded_.data();
    const char* const added = added_.data();
    const std::size_t loadedReadable = loaded_.size() + 1;  // and the zero byte after it
    const std::size_t addedReadable = added_.size();
    for (std::size_t i = 0; i < count; ++i) {
        const Record& record = records[i];
        const std::size_t size = runSize(record);
        const bool inLoaded = record.where == InLoaded;
        const bool joined = record.where != Apart;
        const std::size_t readable = inLoaded ? loadedReadable : addedReadable;
        // An Apart record's `at` is no offset: its run is not formed.
        const FieldRun run{joined ? (inLoaded ? loaded : added) + record.at : nullptr,
                           joined ? size : 0, joined, joined ? readable - record.at - size : 0};
        visit(i, run);
    }
}

// Inline: a load takes a million lines through it.
inline void ContactTable::appendLoadedRun(std::int32_t id, std::uint32_t at,
                                          std::uint8_t firstLength, std::uint8_t lastLength,
                                          std::uint8_t mobileLength, bool lineAsWritten,
                                          bool afterInOrder) {
    if (sorted_ && !afterInOrder && !records_.empty()) {
        const Record& before = records_.back();
        const char* const name = loaded_.data() + at;
        if (before.where == InLoaded
                ? loadedNameBefore(name, firstLength, loaded_.data() + before.at, before.length[0])
                : std::string_view{name, firstLength} < firstNameOf(before)) {
            sorted_ = false;
        }
    }
    makeRoomForOne();
    records_.push_back(
        Record{id, at, {firstLength, lastLength, mobileLength}, InLoaded, lineAsWritten});
}

// Inline: a save asks for every contact.
inline ContactTable::LoadedRun ContactTable::loadedRun(std::size_t position) const {
    const Record& record = records_[position];
    if (record.where != InLoaded || !record.lineAsRead) {
        return {0, 0, false};
    }
    return {record.at, runSize(record), true};
}
