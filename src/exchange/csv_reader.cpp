// The CSV reader: RFC 4180 records, columns found by the header names of the exporters
// people use, and each row made a contact by the same rules as a card.
#include "exchange/csv_reader.h"

#include <algorithm>
#include <charconv>
#include <initializer_list>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/contact_fields.h"
#include "exchange/text_encoding.h"
#include "store/ascii_text.h"

namespace {

// Stripped before the header is split, since the mark would otherwise stick to the first column
// name and keep it from matching any known one.
constexpr std::string_view UTF8_BYTE_ORDER_MARK = "\xEF\xBB\xBF";
constexpr std::string_view MULTI_VALUE_SEPARATOR = " ::: ";
// The largest std::size_t, so it cannot be the index of a cell and also fails the bounds check in
// CsvReader::cell.
constexpr std::size_t NO_COLUMN = static_cast<std::size_t>(-1);

// A cell as it stands in the file: between its quotes when it had them, with "" for each
// quote inside.
struct RawCell {
    // A view into the input, copied nowhere; quotes inside are still doubled here, and cellText
    // undoes them only when a cell is read.
    std::string_view text;
    // Kept because the text alone cannot tell a cell written "" from one with nothing in it, and
    // because doubled quotes are undone only in quoted cells.
    bool quoted = false;
};

// Walks the input once, from front to back, and gives one record for each call of next. The cells
// are views into the bytes given to the constructor, so those bytes must outlive them. Line ends
// inside quotes belong to the cell, so a record may span several lines; the line count is carried
// along so that startLine still tells where the last record began.
class CsvRecords {
  public:
    CsvRecords(std::string_view bytes, char delimiter) : bytes_(bytes), delimiter_(delimiter) {}

    // The cells of the next record; false at the end of the input. `unclosed` is set when
    // the record ends inside quotes.
    bool next(std::vector<RawCell>& cells, bool& unclosed) {
        // The caller's vector is reused from record to record, so the cells of the previous record
        // are gone after this call.
        cells.clear();
        unclosed = false;
        // A line end that closes the last record leaves the position at the end, so it does not
        // give one more empty record.
        if (position_ >= bytes_.size()) {
            return false;
        }
        // Taken before any cell is read, as line ends within quoted cells move line_ on while the
        // record is being read.
        startLine_ = line_;
        while (true) {
            RawCell cell;
            // The bounds check matters after a delimiter that ends the input: "a," comes back here
            // with nothing left, falls to the unquoted branch and gives a second, empty cell.
            if (position_ < bytes_.size() && bytes_[position_] == '"') {
                cell.quoted = true;
                const std::size_t start = ++position_;
                while (true) {
                    const std::size_t quote = bytes_.find('"', position_);
                    // With no closing quote the rest of the input becomes this cell, so an
                    // unclosed record is the last one and the next call returns false.
                    if (quote == std::string_view::npos) {
                        countLines(start, bytes_.size());
                        cell.text = bytes_.substr(start);
                        position_ = bytes_.size();
                        unclosed = true;
                        cells.push_back(cell);
                        return true;
                    }
                    // Two quotes in a row stand for one inside the cell, so the search goes on
                    // after both. In "a""b" the first quote found after the a is followed by
                    // another and skipped; the one after the b is not, and closes the cell.
                    if (quote + 1 < bytes_.size() && bytes_[quote + 1] == '"') {
                        position_ = quote + 2;
                        continue;
                    }
                    // Counted once for the whole cell, when its end is known, and not at each
                    // doubled quote, which would count the same line ends again.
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
                // The carriage return of a CR LF line end, or one that ends the input, is not part
                // of the cell. One standing before a delimiter is kept as text. For quoted cells
                // the loop above has already passed over it.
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
            // The line end is consumed here and counted here; countLines sees only those inside
            // quotes, so no line is counted twice.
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
    // A doubled quote flips this twice and so leaves it as it was, which lets the loop do without
    // looking ahead. Delimiters and line ends in a quoted column name are thus left out of the
    // count.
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
    // Ties go to the comma first, then to the semicolon: two commas and two semicolons give ",",
    // while one comma, two semicolons and two tabs give ";".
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

// How good a mobile a phone column's number makes, the best first: a mobile, then a voice
// number, then one nobody answers (a fax, a pager, a textphone). Google's numbered phones
// say it in their label.
enum class PhoneKind { Mobile, Voice, NotForCalls, ByLabel };

// A column that holds a phone number: a named one (Outlook's, Thunderbird's) or one of
// Google's numbered pairs, "Phone 1 - Label" (older: "Phone 1 - Type") and "Phone 1 - Value".
struct PhoneColumn {
    unsigned number = 0;  // of Google's pair
    std::size_t labelColumn = NO_COLUMN;
    std::size_t valueColumn = NO_COLUMN;
    PhoneKind kind = PhoneKind::ByLabel;
    bool preferred = false;  // Outlook's Primary Phone
    bool aList = false;      // Google's: its cell may hold several numbers
};

struct NamedPhone {
    std::string_view name;
    PhoneKind kind;
    bool preferred;
};

// The phone columns of Outlook's and Thunderbird's exports, in the order they are looked
// at among numbers of the same kind: Outlook lists its columns by the alphabet, which
// would put the assistant's phone first.
constexpr NamedPhone NAMED_PHONES[] = {
    {"Mobile Phone", PhoneKind::Mobile, false},
    {"Mobile Number", PhoneKind::Mobile, false},
    {"Primary Phone", PhoneKind::Voice, true},
    {"Home Phone", PhoneKind::Voice, false},
    {"Business Phone", PhoneKind::Voice, false},
    {"Work Phone", PhoneKind::Voice, false},
    {"Home Phone 2", PhoneKind::Voice, false},
    {"Business Phone 2", PhoneKind::Voice, false},
    {"Company Main Phone", PhoneKind::Voice, false},
    {"Other Phone", PhoneKind::Voice, false},
    {"Car Phone", PhoneKind::Voice, false},
    {"Radio Phone", PhoneKind::Voice, false},
    {"Callback", PhoneKind::Voice, false},
    {"Assistant's Phone", PhoneKind::Voice, false},
    {"ISDN", PhoneKind::Voice, false},
    {"Business Fax", PhoneKind::NotForCalls, false},
    {"Home Fax", PhoneKind::NotForCalls, false},
    {"Other Fax", PhoneKind::NotForCalls, false},
    {"Fax Number", PhoneKind::NotForCalls, false},
    {"Pager", PhoneKind::NotForCalls, false},
    {"Pager Number", PhoneKind::NotForCalls, false},
    {"TTY/TDD Phone", PhoneKind::NotForCalls, false},
};

// The columns a name comes from where the first and last name are empty, each list in the
// order it is looked at: the display name, then the organisation's name.
constexpr std::string_view DISPLAY_NAME_COLUMNS[] = {"Display Name", "Name", "File As",
                                                     "Full Name"};
constexpr std::string_view ORGANISATION_COLUMNS[] = {"Company", "Organization", "Organization Name",
                                                     "Organization 1 - Name"};

// Columns of e-mail addresses (Google's are "E-mail 1 - Value" and so on).
constexpr std::string_view EMAIL_COLUMNS[] = {
    "E-mail Address", "E-mail 2 Address", "E-mail 3 Address", "Primary Email", "Secondary Email"};

// A postal address spread over columns that share a start: Outlook's "Home Street", "Home
// City"..., Thunderbird's "Work Address", "Work City"... (Google's are "Address 1 - Street"
// and so on).
struct AddressColumns {
    std::string_view start;
    std::initializer_list<std::string_view> parts;
};
const AddressColumns ADDRESS_COLUMNS[] = {
    {"Business ",
     {"Street", "Street 2", "Street 3", "City", "State", "Postal Code", "Country/Region",
      "PO Box"}},
    {"Home ",
     {"Street", "Street 2", "Street 3", "City", "State", "Postal Code", "Country/Region", "PO Box",
      "Address", "Address 2", "ZipCode", "Country"}},
    {"Other ",
     {"Street", "Street 2", "Street 3", "City", "State", "Postal Code", "Country/Region",
      "PO Box"}},
    {"Work ", {"Address", "Address 2", "City", "State", "ZipCode", "Country"}},
};

struct Columns {
    std::size_t firstName = NO_COLUMN;
    std::size_t lastName = NO_COLUMN;
    std::size_t displayNames[std::size(DISPLAY_NAME_COLUMNS)] = {NO_COLUMN, NO_COLUMN, NO_COLUMN,
                                                                 NO_COLUMN};
    std::size_t organisations[std::size(ORGANISATION_COLUMNS)] = {NO_COLUMN, NO_COLUMN, NO_COLUMN,
                                                                  NO_COLUMN};
    // In the order their numbers are looked at: the named ones in the order of
    // NAMED_PHONES, then Google's numbered ones in the order of their numbers.
    std::vector<PhoneColumn> phones;
    // What the book does not keep: each address as the columns it is spread over.
    std::vector<std::size_t> emails;
    std::vector<std::size_t> photos;
    std::vector<std::vector<std::size_t>> addresses;

    bool anyKnown() const {
        const auto known = [](std::size_t column) { return column != NO_COLUMN; };
        return firstName != NO_COLUMN || lastName != NO_COLUMN || !phones.empty() ||
               std::any_of(std::begin(displayNames), std::end(displayNames), known) ||
               std::any_of(std::begin(organisations), std::end(organisations), known);
    }
};

const char* const COLUMNS_LOOKED_FOR =
    "First Name, Given Name, Last Name, Family Name, Display Name, Name, File As, Full Name, "
    "Company, Organization, Organization Name, Organization 1 - Name, Mobile Phone, Mobile "
    "Number, Primary Phone, Home Phone, Business Phone, Work Phone (and the other phones), "
    "Phone 1 - Value (and the other numbered phones)";

// "Phone 7 - Value" gives 7 and "Value" for the start "Phone "; false for any other name.
bool isNumbered(std::string_view name, std::string_view start, unsigned& number,
                std::string_view& kind) {
    if (!startsWithIgnoringCase(name, start)) {
        return false;
    }
    name.remove_prefix(start.size());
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

// The first column with a given meaning wins: with both "First Name" and a later "Given Name", the
// later one is ignored.
void setOnce(std::size_t& column, std::size_t value) {
    if (column == NO_COLUMN) {
        column = value;
    }
}

// The place of `name` in `names`, compared without regard to case; npos when it is none.
template <std::size_t N>
std::size_t placeIn(const std::string_view (&names)[N], std::string_view name) {
    for (std::size_t i = 0; i < N; ++i) {
        if (equalsIgnoringCase(name, names[i])) {
            return i;
        }
    }
    return std::string_view::npos;
}

const NamedPhone* namedPhone(std::string_view name) {
    for (const NamedPhone& phone : NAMED_PHONES) {
        if (equalsIgnoringCase(name, phone.name)) {
            return &phone;
        }
    }
    return nullptr;
}

// The address a column is part of, as the start its columns share ("home ", "address 3");
// empty when it is none.
std::string addressOf(std::string_view name) {
    unsigned number = 0;
    std::string_view part;
    if (isNumbered(name, "Address ", number, part)) {
        const bool label = equalsIgnoringCase(part, "Label") || equalsIgnoringCase(part, "Type");
        return label ? std::string() : "address " + std::to_string(number);
    }
    for (const AddressColumns& address : ADDRESS_COLUMNS) {
        if (!startsWithIgnoringCase(name, address.start)) {
            continue;
        }
        for (const std::string_view candidate : address.parts) {
            if (equalsIgnoringCase(name.substr(address.start.size()), candidate)) {
                std::string start(address.start);
                std::transform(start.begin(), start.end(), start.begin(),
                               [](char c) { return asciiLower(c); });
                return start;
            }
        }
    }
    return {};
}

Columns columnsOf(const std::vector<RawCell>& header) {
    Columns columns;
    std::string scratch;
    std::string charset;
    bool readAsWindows1252 = false;  // the header's text is not kept, nor told of
    // Google's numbered phones by their number, so that a header of a great many of them is
    // read in time proportional to its width: a slot for each number up to the width (every
    // number of the files exporters write), the few larger ones kept in order apart.
    std::vector<PhoneColumn> numbered(header.size() + 1);
    std::map<unsigned, PhoneColumn> beyond;
    std::map<std::string, std::vector<std::size_t>> addresses;
    std::vector<PhoneColumn> named[std::size(NAMED_PHONES)];
    for (std::size_t i = 0; i < header.size(); ++i) {
        const std::string_view name =
            trimmedBlanks(cellText(header[i], scratch, charset, readAsWindows1252));
        unsigned number = 0;
        std::string_view kind;
        std::size_t place = 0;
        if (equalsIgnoringCase(name, "First Name") || equalsIgnoringCase(name, "Given Name")) {
            setOnce(columns.firstName, i);
        } else if (equalsIgnoringCase(name, "Last Name") ||
                   equalsIgnoringCase(name, "Family Name")) {
            setOnce(columns.lastName, i);
        } else if ((place = placeIn(DISPLAY_NAME_COLUMNS, name)) != std::string_view::npos) {
            setOnce(columns.displayNames[place], i);
        } else if ((place = placeIn(ORGANISATION_COLUMNS, name)) != std::string_view::npos) {
            setOnce(columns.organisations[place], i);
        } else if (const NamedPhone* phone = namedPhone(name); phone != nullptr) {
            named[static_cast<std::size_t>(phone - NAMED_PHONES)].push_back(
                {0, NO_COLUMN, i, phone->kind, phone->preferred, false});
        } else if (isNumbered(name, "Phone ", number, kind)) {
            PhoneColumn& pair = number < numbered.size() ? numbered[number] : beyond[number];
            pair.number = number;
            pair.aList = true;
            if (equalsIgnoringCase(kind, "Label") || equalsIgnoringCase(kind, "Type")) {
                setOnce(pair.labelColumn, i);
            } else if (equalsIgnoringCase(kind, "Value")) {
                setOnce(pair.valueColumn, i);
            }
        } else if (placeIn(EMAIL_COLUMNS, name) != std::string_view::npos ||
                   (isNumbered(name, "E-mail ", number, kind) &&
                    equalsIgnoringCase(kind, "Value"))) {
            columns.emails.push_back(i);
        } else if (equalsIgnoringCase(name, "Photo")) {
            columns.photos.push_back(i);
        } else if (std::string address = addressOf(name); !address.empty()) {
            addresses[address].push_back(i);
        }
    }
    for (const std::vector<PhoneColumn>& same : named) {
        columns.phones.insert(columns.phones.end(), same.begin(), same.end());
    }
    // In the order of their numbers; a phone without a value column has no number to give.
    const auto keepWithValue = [&columns](const PhoneColumn& pair) {
        if (pair.valueColumn != NO_COLUMN) {
            columns.phones.push_back(pair);
        }
    };
    std::for_each(numbered.begin(), numbered.end(), keepWithValue);
    for (const auto& [number, pair] : beyond) {
        keepWithValue(pair);
    }
    for (auto& [start, spread] : addresses) {
        columns.addresses.push_back(std::move(spread));
    }
    return columns;
}

// The values a cell holds: Google writes several as "a ::: b". Calls `take` with each in
// order: a cell of one value as it stands, blanks and all, unless it is empty; the values
// of a list without their blanks, unless they are blank.
template <typename Take>
void forEachValue(std::string_view cell, Take take) {
    if (cell.find(MULTI_VALUE_SEPARATOR) == std::string_view::npos) {
        if (!cell.empty()) {
            take(cell);
        }
        return;
    }
    while (true) {
        const std::size_t separator = cell.find(MULTI_VALUE_SEPARATOR);
        const std::string_view value = trimmedBlanks(cell.substr(0, separator));
        if (!value.empty()) {
            take(value);
        }
        if (separator == std::string_view::npos) {
            return;
        }
        cell.remove_prefix(separator + MULTI_VALUE_SEPARATOR.size());
    }
}

std::size_t valuesIn(std::string_view cell) {
    std::size_t values = 0;
    forEachValue(cell, [&values](std::string_view) { ++values; });
    return values;
}

// Google's labels: "Mobile" (also "Work Mobile"), "Work Fax", "Pager"..., and a leading
// "* " for the number marked as the main one.
PhoneKind labelKind(std::string_view label) {
    PhoneKind kind = PhoneKind::Voice;
    while (!label.empty()) {
        const std::size_t blank = std::min(label.find(' '), label.size());
        const std::string_view word = label.substr(0, blank);
        label.remove_prefix(std::min(blank + 1, label.size()));
        if (equalsIgnoringCase(word, "Mobile") || equalsIgnoringCase(word, "Cell") ||
            equalsIgnoringCase(word, "iPhone")) {
            return PhoneKind::Mobile;
        }
        if (equalsIgnoringCase(word, "Fax") || equalsIgnoringCase(word, "Pager") ||
            equalsIgnoringCase(word, "Textphone")) {
            kind = PhoneKind::NotForCalls;
        }
    }
    return kind;
}
bool labelIsPreferred(std::string_view label) {
    return trimmedBlanks(label).starts_with("*");
}

// How good a mobile a number makes, the best the lowest; among equals the first.
struct PhoneRank {
    PhoneKind kind = PhoneKind::Voice;
    bool notPreferred = true;
    friend auto operator<=>(const PhoneRank&, const PhoneRank&) = default;
};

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

    // The mobile of a row: of the numbers its phone columns hold, the best ranked
    // (PhoneRank), the first among equals as Columns orders them; the other numbers are
    // counted as not kept. A column's number is kept as written, blanks and all; only
    // Google's lists of several are cut into their numbers.
    std::string_view mobileOf(const std::vector<RawCell>& cells, NotKept& notKept) {
        std::string_view best;
        PhoneRank bestRank;
        std::size_t numbers = 0;
        for (const PhoneColumn& phone : columns_.phones) {
            if (phone.valueColumn >= cells.size() || cells[phone.valueColumn].text.empty()) {
                continue;
            }
            const std::string_view cellValue = cell(cells, phone.valueColumn, scratch_, charset_);
            std::string_view first = cellValue;
            if (phone.aList) {
                first = {};
                forEachValue(cellValue, [&](std::string_view value) {
                    first = first.empty() ? value : first;
                    ++numbers;
                });
            } else {
                ++numbers;
            }
            if (first.empty()) {
                continue;
            }
            PhoneRank rank{phone.kind, !phone.preferred};
            if (phone.kind == PhoneKind::ByLabel) {
                std::string_view label = cell(cells, phone.labelColumn, label_, labelCharset_);
                rank.notPreferred = !labelIsPreferred(label);
                label = trimmedBlanks(label);
                if (label.starts_with("*")) {
                    label = trimmedBlanks(label.substr(1));
                }
                rank.kind = labelKind(label);
            }
            if (best.empty() || rank < bestRank) {
                mobile_.assign(first);
                best = mobile_;
                bestRank = rank;
            }
        }
        notKept.numbers = numbers > 0 ? numbers - 1 : 0;
        return best;
    }

    // What the row holds that the book does not keep, but its further numbers.
    NotKept notKeptOf(const std::vector<RawCell>& cells) const {
        const auto valuesAt = [&cells](std::size_t column) {
            return column < cells.size() ? valuesIn(cells[column].text) : 0;
        };
        NotKept notKept;
        for (const std::size_t column : columns_.emails) {
            notKept.emails += valuesAt(column);
        }
        for (const std::size_t column : columns_.photos) {
            notKept.photos += valuesAt(column);
        }
        // An address spread over columns counts once, or as often as one of its columns
        // lists values.
        for (const std::vector<std::size_t>& address : columns_.addresses) {
            std::size_t most = 0;
            for (const std::size_t column : address) {
                most = std::max(most, valuesAt(column));
            }
            notKept.addresses += most;
        }
        return notKept;
    }

    // The first of the columns that is not blank in the row.
    template <std::size_t N>
    std::string_view firstNotBlank(const std::vector<RawCell>& cells,
                                   const std::size_t (&columns)[N], std::string& scratch,
                                   std::string& charset) {
        for (const std::size_t column : columns) {
            const std::string_view text = cell(cells, column, scratch, charset);
            if (!trimmedBlanks(text).empty()) {
                return text;
            }
        }
        return {};
    }

    void readRow(const std::vector<RawCell>& cells, std::size_t line) {
        EntryParts parts;
        parts.givenName = cell(cells, columns_.firstName, given_, givenCharset_);
        parts.familyName = cell(cells, columns_.lastName, family_, familyCharset_);
        if (parts.givenName.empty() && parts.familyName.empty()) {
            parts.formattedName =
                firstNotBlank(cells, columns_.displayNames, display_, displayCharset_);
            parts.organisation =
                firstNotBlank(cells, columns_.organisations, organisation_, organisationCharset_);
        }
        parts.notKept = notKeptOf(cells);
        parts.mobile = mobileOf(cells, parts.notKept);
        makeContact(parts, line, maker_, report_, visit_);
    }

    std::string_view bytes_;
    const ImportedContactVisitor& visit_;
    ImportReport report_;
    Columns columns_;
    ContactMaker maker_;
    std::string given_, givenCharset_, family_, familyCharset_;
    std::string display_, displayCharset_, organisation_, organisationCharset_;
    std::string mobile_, charset_, scratch_, label_, labelCharset_;
    bool readAsWindows1252_ = false;
};

}  // namespace

ImportReport readCsvContacts(std::string_view bytes, const ImportedContactVisitor& visit) {
    return CsvReader(bytes, visit).read();
}
