/*
 * Splits a byte string into escape sequences, control bytes and runs of text, and builds the
 * string to send while moving the caller's cursor over each piece. Sequences go out unchanged, and
 * of these just a cursor placement moves the cursor; text goes through sendText, which cuts it at
 * a known right edge. The cursor is the one thing carried from call to call, so an escape sequence
 * or a multi-byte character must come whole in one call. visibleCursor then turns the tracked
 * position, which may lie off the screen, into a cell on it.
 */
#include "console/vt_output.h"

#include <algorithm>

#include "console/line_editor.h"

namespace {

constexpr char ESC = '\x1b';

// Without the cast, UTF-8 bytes would be negative where char is signed and pass for control bytes.
bool isTextByte(char c) {
    return static_cast<unsigned char>(c) >= 0x20;
}

// The parameters of a cursor placement, 1-based with 1 for a missing one.
ScreenPoint placement(std::string_view parameters) {
    int values[2] = {0, 0};
    int index = 0;
    for (char c : parameters) {
        if (c == ';') {
            if (++index > 1) {
                break;
            }
        } else if (c >= '0' && c <= '9') {
            // The cap keeps a long run of digits from overflowing the int.
            values[index] = std::min(values[index] * 10 + (c - '0'), 100000);
        }
    }
    // The row comes first in the sequence but second in the point: "12;5" gives x 4, y 11.
    return {std::max(values[1], 1) - 1, std::max(values[0], 1) - 1};
}

// Sends the part of a run of text that fits on the cursor's row.
void sendText(std::string& out, ScreenPoint& cursor, std::string_view run, int columns, int rows) {
    const bool belowScreen = rows > 0 && cursor.y >= rows;
    if (columns <= 0) {
        out.append(run);
        cursor.x += displayColumns(run);
        return;
    }
    if (belowScreen) {
        return;  // the terminal's cursor waits on its last row, where the text is not sent
    }
    if (cursor.x >= columns) {
        cursor.x = columns;
        return;
    }
    const std::string_view text = run;
    // Plain ASCII, most of what a screen writes, goes out as one piece: a column a byte.
    std::size_t at = 0;
    const std::size_t room = static_cast<std::size_t>(columns - cursor.x);
    while (at < text.size() && at < room && static_cast<unsigned char>(text[at]) < 0x80) {
        ++at;
    }
    out.append(text.substr(0, at));
    cursor.x += static_cast<int>(at);
    while (at < text.size()) {
        const auto byte = static_cast<unsigned char>(text[at]);
        const std::size_t length = byte < 0x80 ? 1 : characterLengthAt(text, at);
        const int width = byte < 0x80 ? 1 : displayColumns(text.substr(at, length));
        // A character two columns wide at column 79 of 80 would end at 81, so a blank goes out and
        // the cursor stops at 80.
        if (cursor.x + width > columns) {
            if (cursor.x < columns) {
                out.push_back(' ');  // the half of a wide character that would fit
            }
            cursor.x = columns;
            return;
        }
        out.append(text.substr(at, length));
        cursor.x += width;
        at += length;
    }
}

}  // namespace

std::string keepWithinTerminal(ScreenPoint& cursor, std::string_view bytes, int columns, int rows) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t at = 0;
    while (at < bytes.size()) {
        const char c = bytes[at];
        if (c == ESC) {
            std::size_t end = at + 1;
            if (end < bytes.size() && bytes[end] == '[') {
                ++end;
                while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7E)) {
                    ++end;
                }
                if (end < bytes.size() && (bytes[end] == 'H' || bytes[end] == 'f')) {
                    cursor = placement(bytes.substr(at + 2, end - at - 2));
                }
            }
            // Takes in the final byte, or the one byte after an Esc without "["; the bound is for
            // a sequence cut short by the end of the input.
            end = std::min(end + 1, bytes.size());
            out.append(bytes.substr(at, end - at));
            at = end;
            continue;
        }
        if (!isTextByte(c)) {
            if (c == '\n') {
                if (rows > 0 && cursor.y >= rows - 1) {
                    out.push_back('\r');  // a line end here would scroll the terminal
                } else {
                    out.push_back('\n');
                    ++cursor.y;
                }
                cursor.x = 0;
            } else {
                out.push_back(c);
                if (c == '\r') {
                    cursor.x = 0;
                } else if (c == '\b') {
                    // After a full row of 80 the tracked column is 80 but the terminal shows 79,
                    // so a backspace leads to 78.
                    const int shown = columns > 0 ? std::min(cursor.x, columns - 1) : cursor.x;
                    cursor.x = std::max(shown - 1, 0);
                }
            }
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < bytes.size() && isTextByte(bytes[end])) {
            ++end;
        }
        sendText(out, cursor, bytes.substr(at, end - at), columns, rows);
        at = end;
    }
    return out;
}

ScreenPoint visibleCursor(ScreenPoint cursor, int columns, int rows) {
    if (columns > 0) {
        cursor.x = std::min(cursor.x, columns - 1);
    }
    if (rows > 0) {
        cursor.y = std::min(cursor.y, rows - 1);
    }
    return {std::max(cursor.x, 0), std::max(cursor.y, 0)};
}
