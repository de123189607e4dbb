// The format of the contacts file (pure functions over bytes): its one reader and its one
// writer, and all that is known of the line.
//
// One contact a line: the id in decimal and the three texts, joined by "|", each line
// ended by a carriage return and a line feed. The reader ends a line at a line feed, drops
// a carriage return right before it, skips lines without "|" and empty pieces, and reads a
// last line that has no line end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "store/contact.h"
#include "store/contact_table_runs.h"

inline constexpr char FIELD_SEPARATOR = '|';
inline constexpr std::string_view LINE_END = "\r\n";

// The reader. Appends every contact in the bytes of a file to `table`, in line order; the
// table keeps the bytes and its contacts' texts stay in them, each marked when its line is
// exactly the one the writer writes for it. The positions in `table` of contacts whose
// line gave no id are appended to `withoutId`. The common line is taken by a quick path
// of its own; every other line, and every line the quick path declines, the general way.
// A large file's common lines are read by a few threads side by side, a stretch of lines
// each, and taken into the table in the file's order, as one thread would take them.
void appendContactsFromFile(LargeBytes bytes, ContactTable& table,
                            std::vector<std::size_t>& withoutId);

// The writer. The line of the contact at `position` of `table`, for a writer with a buffer
// of its own: room enough for the line (a little more than its length), then the line
// written at `at`, which has that room; gives the end.
std::size_t contactLineRoom(const ContactTable& table, std::size_t position);
char* writeContactLine(char* at, const ContactTable& table, std::size_t position);

// The lines of the contacts from `position` on that lie one after another in the bytes
// the table read, each, line end included, exactly the line the writer writes for its
// contact: their bytes and how many they are (none when the contact at `position` has no
// such line). A save sends such a run as it stands.
struct LinesAsRead {
    std::string_view bytes;
    std::size_t count;
};
// The length of the id as the writer writes it, in decimal; found by comparisons, not
// divisions, since a save asks for every contact.
inline std::size_t idTextLength(std::int32_t id) {
    const std::uint32_t magnitude =
        id < 0 ? 0u - static_cast<std::uint32_t>(id) : static_cast<std::uint32_t>(id);
    std::size_t length = id < 0 ? 2 : 1;
    for (const std::uint32_t power :
         {10u, 100u, 1000u, 10000u, 100000u, 1000000u, 10000000u, 100000000u, 1000000000u}) {
        length += magnitude >= power ? 1 : 0;
    }
    return length;
}

// Inline: a save asks for every run. The run ends before `end`, when that comes first.
inline LinesAsRead linesAsRead(const ContactTable& table, std::size_t position,
                               std::size_t end = SIZE_MAX) {
    const std::size_t count = std::min(table.size(), end);
    if (position >= count) {
        return {{}, 0};
    }
    ContactTable::LoadedRun run = table.loadedRun(position);
    if (!run.marked) {
        return {{}, 0};
    }
    // A marked line is "id|", the run, and the line end.
    const std::size_t start = run.at - idTextLength(table.id(position)) - 1;
    std::size_t reached = run.at + run.size + LINE_END.size();
    std::size_t next = position + 1;
    // The next line goes on when its "id|" starts where the lines so far end.
    for (; next < count; ++next) {
        run = table.loadedRun(next);
        if (!run.marked || run.at != reached + idTextLength(table.id(next)) + 1) {
            break;
        }
        reached = run.at + run.size + LINE_END.size();
    }
    return {table.loadedBytes().substr(start, reached - start), next - position};
}
