// Test helpers for drawing code: a window of a chosen width behind standard output, and a
// small model of a terminal screen that replays what the console layer wrote.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "test_support.h"

// While it lives, file descriptor 1 is a pseudo-terminal `columns` wide, or /dev/null when
// `columns` is 0 or less, so consoleWidth() gives a known answer. The drawing itself goes
// to std::cout, which the tests catch in a string, so nothing is written to the descriptor.
class WindowOfWidth {
  public:
    explicit WindowOfWidth(int columns) {
        std::fflush(stdout);
        saved_ = ::dup(STDOUT_FILENO);
        if (columns > 0) {
            master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
            if (master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0) {
                struct winsize size {};
                size.ws_col = static_cast<unsigned short>(columns);
                size.ws_row = 40;
                ::ioctl(master_, TIOCSWINSZ, &size);
                other_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY);
            }
        } else {
            other_ = ::open("/dev/null", O_WRONLY);
        }
        if (other_ >= 0) {
            ::dup2(other_, STDOUT_FILENO);
        }
    }
    ~WindowOfWidth() {
        std::fflush(stdout);
        ::dup2(saved_, STDOUT_FILENO);
        ::close(saved_);
        if (other_ >= 0) {
            ::close(other_);
        }
        if (master_ >= 0) {
            ::close(master_);
        }
    }
    WindowOfWidth(const WindowOfWidth&) = delete;
    WindowOfWidth& operator=(const WindowOfWidth&) = delete;

  private:
    int saved_ = -1;
    int master_ = -1;
    int other_ = -1;
};

// What a drawing wrote, and the window width the console layer saw while it drew.
struct Drawing {
    std::string text;
    int windowWidth;
};

// Runs `draw` with standard output caught and a window `columns` wide (see WindowOfWidth).
// With `terminal` set, the cursor and colour sequences are caught too.
template <typename Draw>
Drawing drawInWindow(int columns, bool terminal, Draw draw) {
    CapturedOutput out(terminal);
    int width = 0;
    {
        WindowOfWidth window(columns);
        width = consoleWidth();
        draw();
    }
    return {out.text(), width};
}

// A screen that understands what the console layer sends: cursor placement (CSI row;col H),
// colours (CSI ... m), line ends (column 0 of the next row, as a terminal's output
// processing makes of them) and text. Nothing wraps: text past the right edge is lost.
// A multi-byte UTF-8 character takes one cell.
class ScreenModel {
  public:
    struct Cell {
        std::string text;
        std::string sgr;  // the colour sequence in force when the cell was written
    };

    ScreenModel(int width, int height, char fill = ' ')
        : width_(width), cells_(static_cast<std::size_t>(height)) {
        for (auto& row : cells_) {
            row.assign(static_cast<std::size_t>(width), Cell{std::string(1, fill), ""});
        }
    }

    void feed(std::string_view bytes) {
        std::size_t at = 0;
        while (at < bytes.size()) {
            const char c = bytes[at];
            if (c == '\x1b' && at + 1 < bytes.size() && bytes[at + 1] == '[') {
                std::size_t end = at + 2;
                while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7E)) {
                    ++end;
                }
                if (end >= bytes.size()) {
                    return;
                }
                control(bytes.substr(at, end + 1 - at));
                at = end + 1;
                continue;
            }
            if (c == '\n') {
                ++row_;
                column_ = 0;
            } else if ((static_cast<unsigned char>(c) & 0xC0) == 0x80 && lastCell_ != nullptr) {
                lastCell_->text.push_back(c);  // continues the character before it
            } else {
                put(c);
            }
            ++at;
        }
    }

    // Text of the cells from `from` (inclusive) to `to` (exclusive) of a row.
    std::string text(int row, int from, int to) const {
        std::string shown;
        for (int col = from; col < to; ++col) {
            shown += cell(row, col).text;
        }
        return shown;
    }
    std::string rowText(int row) const { return text(row, 0, width_); }

    const Cell& cell(int row, int col) const {
        return cells_[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
    }

    // Whether every cell from `from` to `to` (exclusive) of the row carries `sgr`.
    bool allInColours(int row, int from, int to, const std::string& sgr) const {
        for (int col = from; col < to; ++col) {
            if (cell(row, col).sgr != sgr) {
                return false;
            }
        }
        return true;
    }

    int row() const { return row_; }
    int column() const { return column_; }
    const std::string& currentSgr() const { return sgr_; }
    int colourChanges() const { return colourChanges_; }
    int placements() const { return placements_; }

  private:
    void control(std::string_view sequence) {
        const char final = sequence.back();
        const std::string_view params = sequence.substr(2, sequence.size() - 3);
        if (final == 'm') {
            sgr_ = std::string(sequence);
            ++colourChanges_;
        } else if (final == 'H' && (params.empty() || params[0] != '?')) {
            int r = 1;
            int c = 1;
            const std::size_t semicolon = params.find(';');
            if (!params.empty()) {
                r = std::atoi(std::string(params.substr(0, semicolon)).c_str());
            }
            if (semicolon != std::string_view::npos) {
                c = std::atoi(std::string(params.substr(semicolon + 1)).c_str());
            }
            row_ = r - 1;
            column_ = c - 1;
            ++placements_;
        }
    }

    void put(char c) {
        lastCell_ = nullptr;
        if (row_ >= 0 && row_ < static_cast<int>(cells_.size()) && column_ >= 0 &&
            column_ < width_) {
            Cell& target =
                cells_[static_cast<std::size_t>(row_)][static_cast<std::size_t>(column_)];
            target.text = std::string(1, c);
            target.sgr = sgr_;
            lastCell_ = &target;
        }
        ++column_;
    }

    int width_;
    std::vector<std::vector<Cell>> cells_;
    int row_ = 0;
    int column_ = 0;
    std::string sgr_;
    int colourChanges_ = 0;
    int placements_ = 0;
    Cell* lastCell_ = nullptr;
};

inline const std::string HIGHLIGHT_SGR = "\x1b[30;107m";
inline const std::string NORMAL_SGR = "\x1b[97;40m";
