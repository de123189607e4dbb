/*
 * Scans output bytes from left to right, taking each stretch as an escape sequence, a control byte
 * or a run of text, and moves the caller's cursor to match. Nothing else is kept between calls, so
 * an escape sequence has to arrive whole in one call.
 */
#include "console/vt_cursor.h"

#include <algorithm>

namespace {

constexpr char ESC = '\x1b';

int bounded(int value, int limit) {
    value = std::max(value, 0);
    // With a limit of 80 the highest result is 79; an unknown limit leaves only the floor of 0.
    return limit > 0 ? std::min(value, limit - 1) : value;
}

// The parameters of a cursor placement, 1-based with 1 for a missing one.
void placeFromParameters(ScreenPoint& cursor, std::string_view parameters, int columns, int rows) {
    int values[2] = {0, 0};
    int index = 0;
    for (char c : parameters) {
        if (c == ';') {
            if (++index > 1) {
                break;
            }
        } else if (c >= '0' && c <= '9') {
            // The cap keeps a long run of digits from overflowing int.
            values[index] = std::min(values[index] * 10 + (c - '0'), 100000);
        }
    }
    // "5;10" gives row 4 and column 9; a missing number and a 0 both count as 1.
    cursor.y = bounded(std::max(values[0], 1) - 1, rows);
    cursor.x = bounded(std::max(values[1], 1) - 1, columns);
}

}  // namespace

void followTerminalOutput(ScreenPoint& cursor, std::string_view bytes, int columns, int rows) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        const char c = bytes[at];
        if (c == ESC) {
            if (at + 1 < bytes.size() && bytes[at + 1] == '[') {
                std::size_t end = at + 2;
                while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7E)) {
                    ++end;
                }
                if (end < bytes.size() && (bytes[end] == 'H' || bytes[end] == 'f')) {
                    placeFromParameters(cursor, bytes.substr(at + 2, end - at - 2), columns, rows);
                }
                at = end + 1;
            } else {
                at += 2;
            }
            continue;
        }
        if (c == '\n') {
            cursor.y = bounded(cursor.y + 1, rows);
            cursor.x = 0;
            ++at;
            continue;
        }
        if (c == '\r') {
            cursor.x = 0;
            ++at;
            continue;
        }
        if (c == '\b') {
            cursor.x = std::max(cursor.x - 1, 0);
            ++at;
            continue;
        }
        if (static_cast<unsigned char>(c) < 0x20) {
            ++at;
            continue;
        }
        std::size_t end = at;
        // Bytes from 0x80 up stay in the run, so a UTF-8 letter is measured whole; without the
        // cast, a signed char would put them below 0x20.
        while (end < bytes.size() && static_cast<unsigned char>(bytes[end]) >= 0x20) {
            ++end;
        }
        cursor.x = bounded(cursor.x + displayColumns(bytes.substr(at, end - at)), columns);
        at = end;
    }
}
