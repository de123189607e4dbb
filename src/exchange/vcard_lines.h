// The content lines of a vCard file: physical lines unfolded into logical ones, and a
// logical line split into its name, parameters and value.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "exchange/text_encoding.h"
#include "store/ascii_text.h"

// Walks the bytes one logical line at a time. A line ends at a line feed, a carriage return
// right before it dropped; a line end followed by a blank or a tab continues the line, and
// those bytes go (at the byte level, so a character cut by the fold is whole again).
//
// The bytes may be a window of a longer input (`complete` false): a line is then given only
// when its line feed and the byte after it (which tells whether the line goes on) are in the
// window. Where they are not, next() and nextPhysical() give false with needsMore() true, and
// the line from pendingOffset() on is to be given again with the bytes that follow it.
class VcardLineReader {
  public:
    explicit VcardLineReader(std::string_view bytes, bool complete = true,
                             std::size_t firstLineNumber = 1);

    // The next logical line, unfolded: a view of the input when it was not folded, else
    // of a buffer reused by the next call. False at the end of the input.
    bool next(std::string_view& line);
    // The next physical line as it stands, for a quoted-printable value continued after a
    // soft line break; false at the end of the input.
    bool nextPhysical(std::string_view& line);
    // The number, counted from 1, of the first physical line of the last line given.
    std::size_t lineNumber() const { return lineNumber_; }
    // Where in the bytes the last line given starts.
    std::size_t lineOffset() const { return lineOffset_; }
    bool atEnd() const { return position_ >= bytes_.size(); }
    // The number the next physical line will have: one more than the line feeds read, when
    // the last line read ended with one.
    std::size_t nextLineNumber() const { return nextLineNumber_; }

    // The window ended inside a line: nothing from pendingOffset() on was given, and that
    // line is number pendingLineNumber().
    bool needsMore() const { return needsMore_; }
    std::size_t pendingOffset() const { return pendingOffset_; }
    std::size_t pendingLineNumber() const { return pendingLineNumber_; }

  private:
    // The length of the physical line at `position_`, its line feed excluded; false when the
    // window ends before it does.
    bool physicalLength(std::size_t& length, bool& fed) const;
    void stopForMore(std::size_t offset, std::size_t lineNumber);

    std::string_view bytes_;
    bool complete_ = true;
    std::size_t position_ = 0;
    std::size_t nextLineNumber_ = 1;
    std::size_t lineNumber_ = 0;
    std::size_t lineOffset_ = 0;
    bool needsMore_ = false;
    std::size_t pendingOffset_ = 0;
    std::size_t pendingLineNumber_ = 0;
    std::string unfolded_;
};

// What the readers use of a property's parameters.
struct PropertyParameters {
    // TYPE holds a mobile's type (CELL, MOBILE, IPHONE, X-MOBILE or X-CELL; 2.1 gives them
    // bare), VOICE, or a type of a number nobody answers (FAX, PAGER or TEXTPHONE).
    bool mobile = false;
    bool voice = false;
    bool notForCalls = false;
    // How much the number is preferred: 0 when it is not; else the value of PREF=n (4.0:
    // 1 is the most preferred), and 1 for TYPE=PREF, a bare PREF (2.1), or a PREF that
    // gives no number.
    unsigned preference = 0;
    bool quotedPrintable = false;
    bool base64 = false;
    bool valueIsText = false;  // VALUE=text: a number kept as written, "tel:" and all
    NamedCharset charset = NamedCharset::Unnamed;
};

// A content line split: the group before the name (without its "."; empty when there is
// none), the name, the raw parameters (";" and all) and the raw value after the first ":"
// outside quotes.
struct ContentLine {
    std::string_view group;
    std::string_view name;
    std::string_view parameters;
    std::string_view value;
};

// False when the line cannot be read: no ":", a name that is empty or holds bytes other
// than letters, digits and "-", or a quote left open among the parameters.
bool splitContentLine(std::string_view line, ContentLine& out);

// The parameters as the readers use them.
PropertyParameters readParameters(std::string_view parameters);

// Calls `take(name, value, piece)` for each parameter of a line's raw parameters: `piece`
// as it stands between its semicolons (a quoted value may hold one), its name and value
// with blanks trimmed. A parameter without "=" (2.1's bare types and encodings) has an empty
// name and the piece as its value.
template <typename Take>
void forEachParameter(std::string_view parameters, Take take) {
    std::size_t at = 0;
    while (at < parameters.size()) {
        if (parameters[at] == ';') {
            ++at;
            continue;
        }
        std::size_t end = at;
        bool quoted = false;
        while (end < parameters.size() && (quoted || parameters[end] != ';')) {
            if (parameters[end] == '"') {
                quoted = !quoted;
            }
            ++end;
        }
        const std::string_view piece = parameters.substr(at, end - at);
        const std::size_t equals = piece.find('=');
        if (equals == std::string_view::npos) {
            take(std::string_view{}, trimmedBlanks(piece), piece);
        } else {
            take(trimmedBlanks(piece.substr(0, equals)), trimmedBlanks(piece.substr(equals + 1)),
                 piece);
        }
        at = end;
    }
}

// The content line that starts at `offset` of `bytes` (a card held whole), read as the
// reader reads it: unfolded, split, its parameters read, and a quoted-printable value
// continued over soft line breaks joined (without the "=" that continues it). `end` is where
// the line after it starts, so that the line's bytes are [offset, end). The views of
// `content` point into `text` and `joinedValue`, which the next call overwrites (and which a
// copy of the record does not carry along). False when the line cannot be read.
struct WholeContentLine {
    std::string text;
    std::string joinedValue;
    ContentLine content;
    PropertyParameters parameters;
    std::size_t end = 0;
};
bool wholeContentLineAt(std::string_view bytes, std::size_t offset, WholeContentLine& out);
