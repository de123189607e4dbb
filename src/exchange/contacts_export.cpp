#include "exchange/contacts_export.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>

namespace {

constexpr std::string_view CRLF = "\r\n";
constexpr std::size_t FOLD_AT = 75;
// Bytes gathered before they go to the sink: few calls, and little memory.
constexpr std::size_t FLUSH_AT = std::size_t{64} << 10;
constexpr std::string_view MISSING_FIELD = "-";

struct ContactView {
    std::int32_t id;
    std::string_view firstName;
    std::string_view lastName;
    std::string_view mobile;
};

std::string_view present(std::string_view field) {
    return field == MISSING_FIELD ? std::string_view{} : field;
}

class Output {
  public:
    explicit Output(const ByteSink& sink) : sink_(sink) { buffer_.reserve(FLUSH_AT + 4096); }
    std::string& buffer() { return buffer_; }
    bool flushIfFull() { return buffer_.size() < FLUSH_AT || flush(); }
    bool flush() {
        if (buffer_.empty()) {
            return true;
        }
        const bool written = sink_(buffer_);
        buffer_.clear();
        return written;
    }

  private:
    const ByteSink& sink_;
    std::string buffer_;
};

void appendEscaped(std::string& out, std::string_view text) {
    for (const char c : text) {
        switch (c) {
            case '\\':
            case ',':
            case ';':
                out.push_back('\\');
                out.push_back(c);
                break;
            case '\r':
                break;  // a CR LF becomes the one "\n" its LF gives
            case '\n':
                out += "\\n";
                break;
            default:
                out.push_back(c);
        }
    }
}

// Appends one content line, folded: at most 75 bytes a line, each continuation starting with
// a blank, and a cut moved back to the start of a UTF-8 character.
void appendFolded(std::string& out, std::string_view line) {
    std::size_t limit = FOLD_AT;
    while (line.size() > limit) {
        std::size_t cut = limit;
        while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) {
            --cut;
        }
        if (cut == 0) {
            cut = limit;  // not UTF-8: a cut anywhere is as good
        }
        out.append(line.substr(0, cut));
        out.append(CRLF);
        out.push_back(' ');
        line.remove_prefix(cut);
        limit = FOLD_AT - 1;
    }
    out.append(line);
    out.append(CRLF);
}

bool startsWithTelScheme(std::string_view mobile) {
    return mobile.size() >= 4 && (mobile[0] == 't' || mobile[0] == 'T') &&
           (mobile[1] == 'e' || mobile[1] == 'E') && (mobile[2] == 'l' || mobile[2] == 'L') &&
           mobile[3] == ':';
}

void appendCard(std::string& out, std::string& line, const ContactView& contact,
                std::uint32_t occurrence, bool version4) {
    const std::string_view first = present(contact.firstName);
    const std::string_view last = present(contact.lastName);
    const std::string_view mobile = present(contact.mobile);
    out += "BEGIN:VCARD\r\n";
    out += version4 ? "VERSION:4.0\r\n" : "VERSION:3.0\r\n";
    line = "FN:";
    appendEscaped(line, first);
    if (!first.empty() && !last.empty()) {
        line.push_back(' ');
    }
    appendEscaped(line, last);
    appendFolded(out, line);
    line = "N:";
    appendEscaped(line, last);
    line.push_back(';');
    appendEscaped(line, first);
    line += ";;;";
    appendFolded(out, line);
    if (!mobile.empty()) {
        line = version4 ? "TEL;TYPE=cell" : "TEL;TYPE=CELL";
        // A number that reads like a tel: URI is marked as text, so that a reader keeps it
        // whole rather than take the scheme off.
        if (startsWithTelScheme(mobile)) {
            line += ";VALUE=text";
        }
        line.push_back(':');
        appendEscaped(line, mobile);
        appendFolded(out, line);
    }
    out += "UID:";
    out += uidFor(contact.id, occurrence);
    out += CRLF;
    out += "END:VCARD\r\n";
}

bool needsQuotes(std::string_view cell) {
    return cell.find_first_of(",\"\r\n") != std::string_view::npos ||
           (!cell.empty() && (cell.front() == ' ' || cell.back() == ' ' || cell.front() == '\t' ||
                              cell.back() == '\t'));
}

void appendCell(std::string& out, std::string_view cell) {
    if (!needsQuotes(cell)) {
        out.append(cell);
        return;
    }
    out.push_back('"');
    for (const char c : cell) {
        if (c == '"') {
            out.push_back('"');
        }
        out.push_back(c);
    }
    out.push_back('"');
}

void appendRow(std::string& out, const ContactView& contact) {
    appendCell(out, present(contact.firstName));
    out.push_back(',');
    appendCell(out, present(contact.lastName));
    out.push_back(',');
    appendCell(out, present(contact.mobile));
    out.append(CRLF);
}

// The ids that more than one contact has; almost always none.
template <typename Source>
std::vector<std::int32_t> sharedIds(const Source& source) {
    std::vector<std::int32_t> ids;
    ids.reserve(source.size());
    for (std::size_t i = 0; i < source.size(); ++i) {
        ids.push_back(source.at(i).id);
    }
    std::sort(ids.begin(), ids.end());
    std::vector<std::int32_t> shared;
    for (std::size_t i = 1; i < ids.size(); ++i) {
        if (ids[i] == ids[i - 1] && (shared.empty() || shared.back() != ids[i])) {
            shared.push_back(ids[i]);
        }
    }
    return shared;
}

template <typename Source>
bool writeAll(const Source& source, ExportFormat format, const ByteSink& sink) {
    Output output(sink);
    std::string& out = output.buffer();
    if (format == ExportFormat::csv) {
        out += "First Name,Last Name,Mobile Phone\r\n";
        for (std::size_t i = 0; i < source.size(); ++i) {
            appendRow(out, source.at(i));
            if (!output.flushIfFull()) {
                return false;
            }
        }
        return output.flush();
    }
    const std::vector<std::int32_t> shared = sharedIds(source);
    std::unordered_map<std::int32_t, std::uint32_t> occurrences;
    std::string line;
    for (std::size_t i = 0; i < source.size(); ++i) {
        const ContactView contact = source.at(i);
        std::uint32_t occurrence = 0;
        if (!shared.empty() && std::binary_search(shared.begin(), shared.end(), contact.id)) {
            occurrence = occurrences[contact.id]++;
        }
        appendCard(out, line, contact, occurrence, format == ExportFormat::vcard4);
        if (!output.flushIfFull()) {
            return false;
        }
    }
    return output.flush();
}

struct TableSource {
    const ContactTable& table;
    std::size_t size() const { return table.size(); }
    ContactView at(std::size_t i) const {
        return {table.id(i), table.firstName(i), table.lastName(i), table.mobile(i)};
    }
};

struct ListSource {
    const std::vector<Contact>& list;
    std::size_t size() const { return list.size(); }
    ContactView at(std::size_t i) const {
        const Contact& c = list[i];
        return {c.id, c.firstName, c.lastName, c.mobile};
    }
};

}  // namespace

std::string uidFor(std::int32_t id, std::uint32_t occurrence) {
    char text[64];
    std::snprintf(text, sizeof text, "urn:uuid:636f6e74-6163-8b00-8000-%08x%04x",
                  static_cast<unsigned>(static_cast<std::uint32_t>(id)),
                  static_cast<unsigned>(occurrence & 0xFFFF));
    return text;
}

bool writeContactsExchange(const ContactTable& contacts, ExportFormat format,
                           const ByteSink& sink) {
    return writeAll(TableSource{contacts}, format, sink);
}

bool writeContactsExchange(const std::vector<Contact>& contacts, ExportFormat format,
                           const ByteSink& sink) {
    return writeAll(ListSource{contacts}, format, sink);
}
