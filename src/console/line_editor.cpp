#include "console/line_editor.h"

#include <algorithm>
#include <utility>

namespace {

// Start of the character that ends at `at` (not 0): the longest whole character that ends
// there, so a UTF-8 letter is taken back in one piece.
std::size_t previousCharacterStart(const std::string& text, std::size_t at) {
    std::size_t start = at - 1;
    for (std::size_t length = 2; length <= 4 && length <= at; ++length) {
        if (characterLengthAt(text, at - length) == length) {
            start = at - length;
        }
    }
    return start;
}

// A byte typed into broken text can join the bytes around it into one character; the
// cursor then moves to that character's end, so it never stands inside one.
std::size_t characterBoundaryFrom(const std::string& text, std::size_t at) {
    for (std::size_t back = 1; back <= 3 && back <= at; ++back) {
        const std::size_t length = characterLengthAt(text, at - back);
        if (length > back) {
            return at - back + length;
        }
    }
    return at;
}

bool clear(LineEdit& line) {
    const bool changed = !line.text.empty();
    line.text.clear();
    line.cursor = 0;
    return changed;
}

LineKeyEffect changedIf(bool changed) {
    return changed ? LineKeyEffect::Changed : LineKeyEffect::Unchanged;
}

LineKeyEffect applyExtendedKey(LineEdit& line, int code) {
    switch (code) {
        case KEY_LEFT:
            if (line.cursor == 0) {
                return LineKeyEffect::Unchanged;
            }
            line.cursor = previousCharacterStart(line.text, line.cursor);
            return LineKeyEffect::Changed;
        case KEY_RIGHT:
            if (line.cursor >= line.text.size()) {
                return LineKeyEffect::Unchanged;
            }
            line.cursor += characterLengthAt(line.text, line.cursor);
            return LineKeyEffect::Changed;
        case KEY_HOME:
            return changedIf(std::exchange(line.cursor, 0) != 0);
        case KEY_END:
            return changedIf(std::exchange(line.cursor, line.text.size()) != line.text.size());
        case KEY_DEL:
            if (line.cursor >= line.text.size()) {
                return LineKeyEffect::Unchanged;
            }
            line.text.erase(line.cursor, characterLengthAt(line.text, line.cursor));
            return LineKeyEffect::Changed;
        default:
            return LineKeyEffect::Unchanged;
    }
}

// One character of the line as it is laid out.
struct Glyph {
    std::size_t byte;  // where it starts in the text
    std::string shown;
    int columns;
};

std::vector<Glyph> glyphsOf(const std::string& text) {
    std::vector<Glyph> glyphs;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = characterLengthAt(text, at);
        const std::string_view bytes(text.data() + at, length);
        if (bytes == "\t") {
            glyphs.push_back({at, " ", 1});  // a Tab separates words; it shows as a blank
        } else {
            glyphs.push_back({at, terminalSafeText(bytes), displayColumns(bytes)});
        }
        at += length;
    }
    return glyphs;
}

}  // namespace

LineKeyEffect applyLineKey(LineEdit& line, KeyPress key) {
    if (key.prefix != NO_KEY_PREFIX) {
        return applyExtendedKey(line, key.code);
    }
    switch (key.code) {
        case KEY_ENTER:
        case KEY_LINE_FEED:
            return LineKeyEffect::Finished;
        case KEY_CTRL_D:
            return line.text.empty() ? LineKeyEffect::EndOfInput : LineKeyEffect::Unchanged;
        case KEY_BACKSPACE:
            if (line.cursor == 0) {
                return LineKeyEffect::Unchanged;
            }
            {
                const std::size_t start = previousCharacterStart(line.text, line.cursor);
                line.text.erase(start, line.cursor - start);
                line.cursor = start;
            }
            return LineKeyEffect::Changed;
        case KEY_ESC:
        case KEY_CTRL_U:
            return changedIf(clear(line));
        default:
            break;
    }
    const bool textByte =
        key.code == KEY_TAB || (key.code >= 0x20 && key.code <= 0xFF && key.code != 0x7F);
    if (!textByte) {
        return LineKeyEffect::Unchanged;
    }
    line.text.insert(line.cursor, 1, static_cast<char>(key.code));
    line.cursor = characterBoundaryFrom(line.text, line.cursor + 1);
    return LineKeyEffect::Changed;
}

LineLayout layOutLine(const LineEdit& line, const LineArea& area, int scroll) {
    const int width = std::max(area.width, 1);
    const int startColumn = std::min(std::max(area.start.x, 0), width - 1);
    const int startRow = area.start.y;
    const int lastRow = std::max(area.lastRow, startRow);
    const std::vector<Glyph> glyphs = glyphsOf(line.text);

    // The flow of a console: each character where the one before it ended, or at the start
    // of the next row when it does not fit.
    struct Placed {
        int row;
        int column;
    };
    std::vector<Placed> placed;
    placed.reserve(glyphs.size());
    int row = startRow;
    int column = startColumn;
    Placed cursorCell{startRow, startColumn};
    for (const Glyph& glyph : glyphs) {
        if (column + glyph.columns > width && column > 0) {
            ++row;
            column = 0;
        }
        if (glyph.byte == line.cursor) {
            cursorCell = {row, column};
        }
        placed.push_back({row, column});
        column += glyph.columns;
    }
    if (line.cursor >= line.text.size()) {
        cursorCell = column >= width ? Placed{row + 1, 0} : Placed{row, column};
    }

    LineLayout layout{{}, {cursorCell.column, cursorCell.row}, 0};
    const int rowsNeeded = std::max(row, cursorCell.row);
    if (rowsNeeded <= lastRow) {
        for (int r = startRow; r <= rowsNeeded; ++r) {
            layout.rows.push_back({r, r == startRow ? startColumn : 0, "", 0});
        }
        for (std::size_t i = 0; i < glyphs.size(); ++i) {
            LineRow& target = layout.rows[static_cast<std::size_t>(placed[i].row - startRow)];
            target.shown += glyphs[i].shown;
            target.shownColumns += glyphs[i].columns;
        }
        return layout;
    }

    // Too long for the rows it may take: the rows above the last flow as before, and the
    // last one is a window that slides along the rest of the line.
    for (int r = startRow; r < lastRow; ++r) {
        layout.rows.push_back({r, r == startRow ? startColumn : 0, "", 0});
    }
    std::size_t tailStart = glyphs.size();
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        if (placed[i].row >= lastRow) {
            tailStart = i;
            break;
        }
        LineRow& target = layout.rows[static_cast<std::size_t>(placed[i].row - startRow)];
        target.shown += glyphs[i].shown;
        target.shownColumns += glyphs[i].columns;
    }
    const int windowColumn = lastRow == startRow ? startColumn : 0;
    const int windowWidth = width - windowColumn;
    std::vector<int> tailColumn;  // where each character of the rest starts
    int tailColumns = 0;
    int cursorTailColumn = -1;
    for (std::size_t i = tailStart; i < glyphs.size(); ++i) {
        if (glyphs[i].byte == line.cursor) {
            cursorTailColumn = tailColumns;
        }
        tailColumn.push_back(tailColumns);
        tailColumns += glyphs[i].columns;
    }
    if (line.cursor >= line.text.size()) {
        cursorTailColumn = tailColumns;
    }
    // The window holds the cursor when the cursor is on the last row; otherwise it shows
    // where the rest of the line begins.
    scroll = cursorTailColumn < 0
                 ? 0
                 : std::clamp(scroll, 0, std::max(0, tailColumns + 1 - windowWidth));
    if (cursorTailColumn >= 0) {
        if (cursorTailColumn < scroll) {
            scroll = cursorTailColumn;
        } else if (cursorTailColumn >= scroll + windowWidth) {
            scroll = cursorTailColumn - windowWidth + 1;
        }
    }
    LineRow window{lastRow, windowColumn, "", 0};
    bool started = false;
    for (std::size_t i = tailStart; i < glyphs.size(); ++i) {
        const int begins = tailColumn[i - tailStart];
        const int ends = begins + glyphs[i].columns;
        if (begins < scroll || ends > scroll + windowWidth) {
            if (started) {
                break;
            }
            continue;  // a wide character cut by the window's left edge stays blank
        }
        if (!started) {
            started = true;
            window.shown.assign(static_cast<std::size_t>(begins - scroll), ' ');
            window.shownColumns = begins - scroll;
        }
        window.shown += glyphs[i].shown;
        window.shownColumns += glyphs[i].columns;
    }
    layout.rows.push_back(window);
    layout.scroll = scroll;
    if (cursorTailColumn >= 0) {
        layout.cursor = {windowColumn + cursorTailColumn - scroll, lastRow};
    }
    return layout;
}
