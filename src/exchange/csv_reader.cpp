// The CSV reader: RFC 4180 records, columns found by the header names of the exporters
// people use, and each row made a contact by the same rules as a card.
#include "exchange/csv_reader.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/contact_fields.h"
#include "exchange/text_encoding.h"
#include "store/ascii_text.h"

namespace {

constexpr std::string_view UTF8_BYTE_ORDER_MARK = "\xEF\xBB\xBF";
constexpr std::string_view MULTI_VALUE_SEPARATOR = " ::: ";
constexpr std::size_t NO_COLUMN = static_cast<std::size_t>(-1);

// A cell as it stands in the file: between its quotes when it had them, with "" for each
// quote inside.
struct RawCell {
    std::string_view text;
    bool quoted = false;
};

class CsvRecords {
  public:
    CsvRecords(std::string_view bytes, char delimiter) : bytes_(bytes), delimiter_(delimiter) {}

    // The cells of the next record; false at the end of the input. `unclosed` is set when
    // the record ends inside quotes.
    bool next(std::vector<RawCell>& cells, bool& unclosed) {
        cells.clear();
        unclosed = false;
        if (position_ >= bytes_.size()) {
            return false;
        }
        startLine_ = line_;
        while (true) {
            RawCell cell;
            if (position_ < bytes_.size() && bytes_[position_] == '"') {
                cell.quoted = true;
                const std::size_t start = ++position_;
                while (true) {
                    const std::size_t quote = bytes_.find('"', position_);
                    if (quote == std::string_view::npos) {
                        countLines(start, bytes_.size());
                        cell.text = bytes_.substr(start);
                        position_ = bytes_.size();
                        unclosed = true;
                        cells.push_back(cell);
                        return true;
                    }
                    if (quote + 1 < bytes_.size() && bytes_[quote + 1] == '"') {
                        position_ = quote + 2;
                        continue;
                    }
                    countLines(start, quote);
                    cell.text = bytes_.substr(start, quote - start);
                    position_ = quote + 1;
                    break;
                }
                // Bytes between the closing quote and the delimiter are not part of a well
                // formed file; they are passed over.
                while (position_ < bytes_.size() && bytes_[position_] != delimiter_ &&
                       bytes_[position_] != '\n') {
                    ++position_;
                }
            } else {
                const std::size_t start = position_;
                while (position_ < bytes_.size() && bytes_[position_] != delimiter_ &&
                       bytes_[position_] != '\n') {
                    ++position_;
                }
                std::size_t end = position_;
                if (end > start && bytes_[end - 1] == '\r' &&
                    (end == bytes_.size() || bytes_[end] == '\n')) {
                    --end;
                }
                cell.text = bytes_.substr(start, end - start);
            }
            cells.push_back(cell);
            if (position_ >= bytes_.size()) {
                return true;
            }
            if (bytes_[position_] == '\n') {
                ++position_;
                ++line_;
                return true;
            }
            ++position_;  // the delimiter
        }
    }

    std::size_t startLine() const { return startLine_; }

  private:
    void countLines(std::size_t from, std::size_t to) {
        line_ += static_cast<std::size_t>(
            std::count(bytes_.begin() + static_cast<std::ptrdiff_t>(from),
                       bytes_.begin() + static_cast<std::ptrdiff_t>(to), '\n'));
    }

    std::string_view bytes_;
    char delimiter_;
    std::size_t position_ = 0;
    std::size_t line_ = 1;
    std::size_t startLine_ = 1;
};

// The delimiter the header row uses most of ",", ";" and tab, outside quotes; "," when
// it holds none.
char delimiterOf(std::string_view bytes) {
    std::size_t commas = 0;
    std::size_t semicolons = 0;
    std::size_t tabs = 0;
    bool quoted = false;
    for (const char c : bytes) {
        if (c == '"') {
            quoted = !quoted;
        } else if (!quoted && c == '\n') {
            break;
        } else if (!quoted) {
            commas += c == ',' ? 1 : 0;
            semicolons += c == ';' ? 1 : 0;
            tabs += c == '\t' ? 1 : 0;
        }
    }
    if (semicolons > commas && semicolons >= tabs) {
        return ';';
    }
    if (tabs > commas && tabs > semicolons) {
        return '\t';
    }
    return ',';
}

// A cell's text as UTF-8, its doubled quotes undone; `readAsWindows1252` is set when it was
// not UTF-8.
std::string_view cellText(const RawCell& cell, std::string& scratch, std::string& charset,
                          bool& readAsWindows1252) {
    std::string_view text = cell.text;
    if (cell.quoted && text.find("\"\"") != std::string_view::npos) {
        scratch.clear();
        for (std::size_t i = 0; i < text.size(); ++i) {
            scratch.push_back(text[i]);
            if (text[i] == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                ++i;
            }
        }
        text = scratch;
    }
    return asUtf8(text, NamedCharset::Unnamed, charset, readAsWindows1252);
}

// A phone of Google's export: "Phone 1 - Label" (older: "Phone 1 - Type") and
// "Phone 1 - Value".
struct PhonePair {
    unsigned number = 0;
    std::size_t labelColumn = NO_COLUMN;
    std::size_t valueColumn = NO_COLUMN;
};

struct Columns {
    std::size_t firstName = NO_COLUMN;
    std::size_t lastName = NO_COLUMN;
    std::size_t mobile = NO_COLUMN;
    // When there is no mobile, in this order.
    std::size_t primaryPhone = NO_COLUMN;
    std::size_t homePhone = NO_COLUMN;
    std::size_t businessPhone = NO_COLUMN;
    std::vector<PhonePair> phones;

    bool anyKnown() const {
        return firstName != NO_COLUMN || lastName != NO_COLUMN || mobile != NO_COLUMN ||
               primaryPhone != NO_COLUMN || homePhone != NO_COLUMN || businessPhone != NO_COLUMN ||
               !phones.empty();
    }
};

const char* const COLUMNS_LOOKED_FOR =
    "First Name, Given Name, Last Name, Family Name, Mobile Phone, Mobile Number, "
    "Primary Phone, Home Phone, Business Phone, Work Phone, Phone 1 - Value (and the other "
    "numbered phones)";

// "Phone 7 - Value" gives 7 and "Value"; false for any other name.
bool isNumberedPhone(std::string_view name, unsigned& number, std::string_view& kind) {
    if (!startsWithIgnoringCase(name, "Phone ")) {
        return false;
    }
    name.remove_prefix(6);
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), number);
    if (error != std::errc{} || end == name.data()) {
        return false;
    }
    name.remove_prefix(static_cast<std::size_t>(end - name.data()));
    if (!name.starts_with(" - ")) {
        return false;
    }
    kind = name.substr(3);
    return true;
}

void setOnce(std::size_t& column, std::size_t value) {
    if (column == NO_COLUMN) {
        column = value;
    }
}

Columns columnsOf(const std::vector<RawCell>& header) {
    Columns columns;
    std::string scratch;
    std::string charset;
    bool readAsWindows1252 = false;  // the header's text is not kept, nor told of
    // The numbered phones by their number, so that a header of a great many of them is read
    // in time proportional to its width: a slot for each number up to the width (every
    // number of the files exporters write), the few larger ones kept in order apart.
    std::vector<PhonePair> numbered(header.size() + 1);
    std::map<unsigned, PhonePair> beyond;
    for (std::size_t i = 0; i < header.size(); ++i) {
        const std::string_view name =
            trimmedBlanks(cellText(header[i], scratch, charset, readAsWindows1252));
        unsigned number = 0;
        std::string_view kind;
        if (equalsIgnoringCase(name, "First Name") || equalsIgnoringCase(name, "Given Name")) {
            setOnce(columns.firstName, i);
        } else if (equalsIgnoringCase(name, "Last Name") ||
                   equalsIgnoringCase(name, "Family Name")) {
            setOnce(columns.lastName, i);
        } else if (equalsIgnoringCase(name, "Mobile Phone") ||
                   equalsIgnoringCase(name, "Mobile Number")) {
            setOnce(columns.mobile, i);
        } else if (equalsIgnoringCase(name, "Primary Phone")) {
            setOnce(columns.primaryPhone, i);
        } else if (equalsIgnoringCase(name, "Home Phone")) {
            setOnce(columns.homePhone, i);
        } else if (equalsIgnoringCase(name, "Business Phone") ||
                   equalsIgnoringCase(name, "Work Phone")) {
            setOnce(columns.businessPhone, i);
        } else if (isNumberedPhone(name, number, kind)) {
            PhonePair& pair = number < numbered.size() ? numbered[number] : beyond[number];
            pair.number = number;
            if (equalsIgnoringCase(kind, "Label") || equalsIgnoringCase(kind, "Type")) {
                setOnce(pair.labelColumn, i);
            } else if (equalsIgnoringCase(kind, "Value")) {
                setOnce(pair.valueColumn, i);
            }
        }
    }
    // In the order of their numbers; a phone without a value column has no number to give.
    const auto keepWithValue = [&columns](const PhonePair& pair) {
        if (pair.valueColumn != NO_COLUMN) {
            columns.phones.push_back(pair);
        }
    };
    std::for_each(numbered.begin(), numbered.end(), keepWithValue);
    for (const auto& [number, pair] : beyond) {
        keepWithValue(pair);
    }
    return columns;
}

// The first of the numbers a cell holds (Google writes several as "a ::: b").
std::string_view firstOfValues(std::string_view cell) {
    const std::size_t separator = cell.find(MULTI_VALUE_SEPARATOR);
    return trimmedBlanks(separator == std::string_view::npos ? cell : cell.substr(0, separator));
}

// Google's labels: "Mobile", and a leading "* " for the number marked as the main one.
bool labelIsMobile(std::string_view label) {
    label = trimmedBlanks(label);
    if (label.starts_with("* ")) {
        label = trimmedBlanks(label.substr(2));
    }
    return equalsIgnoringCase(label, "Mobile");
}
bool labelIsPreferred(std::string_view label) {
    return trimmedBlanks(label).starts_with("*");
}

class CsvReader {
  public:
    CsvReader(std::string_view bytes, const ImportedContactVisitor& visit)
        : bytes_(bytes), visit_(visit) {
        report_.format = ExchangeFormat::Csv;
    }

    ImportReport read() {
        if (bytes_.starts_with(UTF8_BYTE_ORDER_MARK)) {
            bytes_.remove_prefix(UTF8_BYTE_ORDER_MARK.size());
        }
        if (bytes_.find_first_not_of(" \t\r\n") == std::string_view::npos) {
            return refuse("the file is empty");
        }
        CsvRecords records(bytes_, delimiterOf(bytes_));
        std::vector<RawCell> cells;
        bool unclosed = false;
        records.next(cells, unclosed);
        columns_ = columnsOf(cells);
        if (!columns_.anyKnown()) {
            return refuse(std::string("the header row names none of the columns looked for: ") +
                          COLUMNS_LOOKED_FOR);
        }
        while (records.next(cells, unclosed)) {
            if (unclosed) {
                noteUnusable(report_, {records.startLine(), "a quoted field has no closing quote"});
                continue;
            }
            if (cells.size() == 1 && cells[0].text.empty() && !cells[0].quoted) {
                continue;  // an empty line
            }
            readRow(cells, records.startLine());
        }
        if (readAsWindows1252_) {
            report_.textReadAs = WINDOWS_1252_NAME;
        }
        return std::move(report_);
    }

  private:
    ImportReport refuse(std::string why) {
        report_.refused = true;
        report_.refusal = std::move(why);
        return std::move(report_);
    }

    std::string_view cell(const std::vector<RawCell>& cells, std::size_t column,
                          std::string& scratch, std::string& charset) {
        if (column == NO_COLUMN || column >= cells.size()) {
            return {};
        }
        return cellText(cells[column], scratch, charset, readAsWindows1252_);
    }

    // The mobile of a row: the mobile column or a phone labelled mobile, else the one marked
    // as the main one, else the first number the row holds. A column's number is kept as
    // written, blanks and all; only Google's lists of several are cut to their first.
    std::string_view mobileOf(const std::vector<RawCell>& cells) {
        const std::string_view mobile = cell(cells, columns_.mobile, mobile_, charset_);
        if (!mobile.empty()) {
            return mobile;
        }
        std::string_view preferred;
        std::string_view first;
        for (const PhonePair& phone : columns_.phones) {
            const std::string_view value =
                firstOfValues(cell(cells, phone.valueColumn, scratch_, charset_));
            if (value.empty()) {
                continue;
            }
            const std::string_view label = cell(cells, phone.labelColumn, label_, labelCharset_);
            if (labelIsMobile(label)) {
                mobile_.assign(value);
                return mobile_;
            }
            if (preferred.empty() && labelIsPreferred(label)) {
                preferred_.assign(value);
                preferred = preferred_;
            }
            if (first.empty()) {
                first_.assign(value);
                first = first_;
            }
        }
        if (!preferred.empty()) {
            return preferred;
        }
        for (const std::size_t column :
             {columns_.primaryPhone, columns_.homePhone, columns_.businessPhone}) {
            const std::string_view value = cell(cells, column, mobile_, charset_);
            if (!value.empty()) {
                return value;
            }
        }
        return first;
    }

    void readRow(const std::vector<RawCell>& cells, std::size_t line) {
        EntryParts parts;
        parts.givenName = cell(cells, columns_.firstName, given_, givenCharset_);
        parts.familyName = cell(cells, columns_.lastName, family_, familyCharset_);
        parts.mobile = mobileOf(cells);
        makeContact(parts, line, maker_, report_, visit_);
    }

    std::string_view bytes_;
    const ImportedContactVisitor& visit_;
    ImportReport report_;
    Columns columns_;
    ContactMaker maker_;
    std::string given_, givenCharset_, family_, familyCharset_;
    std::string mobile_, charset_, scratch_, label_, labelCharset_, preferred_, first_;
    bool readAsWindows1252_ = false;
};

}  // namespace

ImportReport readCsvContacts(std::string_view bytes, const ImportedContactVisitor& visit) {
    return CsvReader(bytes, visit).read();
}
