/*
 * Turns raw vCard text into sorted strings that compare with ==, and indexes a folder of cards by
 * UID. cardProperties() unfolds the text, rewrites the lines and sorts them; propertiesNamed() and
 * onlyValue() then search those strings and rely on the capitals and unquoted parameters
 * normalized() leaves, so they must be given its output, not raw lines. cardsByUid() runs the
 * whole chain for the .vcf files it finds. No state is kept between calls.
 */
#include "card_properties.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace e2e {
namespace {

std::string capitals(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) {
        // std::toupper is undefined for negative values other than EOF, and a UTF-8 byte in a
        // plain char may be negative, hence the inner cast.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return upper;
}

// The logical lines: a line end (CR LF or LF) followed by a blank or a tab continues the
// line before it.
std::vector<std::string> unfoldedLines(std::string_view card) {
    std::vector<std::string> lines;
    std::string current;
    size_t at = 0;
    while (at < card.size()) {
        size_t end = card.find('\n', at);
        if (end == std::string_view::npos) {
            end = card.size();
        }
        std::string_view line = card.substr(at, end - at);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        // One leading blank or tab is dropped and the rest kept: "NOTE:ab" followed by "  cd"
        // gives "NOTE:ab cd". With no line before it, an indented line stands as its own.
        if (!line.empty() && (line.front() == ' ' || line.front() == '\t') && !lines.empty()) {
            lines.back().append(line.substr(1));
        } else if (!line.empty()) {
            lines.emplace_back(line);
        }
        // Without a final line end, `end` is card.size(), so this steps past it and the loop
        // stops.
        at = end + 1;
    }
    return lines;
}

// Splits at `separator` outside double quotes.
std::vector<std::string> splitOutsideQuotes(std::string_view text, char separator) {
    // Starting with one empty part means the result is never empty, which lets normalized() read
    // head[0] unchecked; "a;;b" gives "a", "" and "b".
    std::vector<std::string> parts(1);
    bool quoted = false;
    for (char c : text) {
        if (c == '"') {
            quoted = !quoted;
        }
        if (c == separator && !quoted) {
            parts.emplace_back();
        } else {
            parts.back().push_back(c);
        }
    }
    return parts;
}

// For example, item1.tel;type="cell,home";pref=1:+49 becomes ITEM1.TEL;PREF=1;TYPE=CELL,HOME:+49.
// Unquoted, type=cell,home becomes two parameters, TYPE=CELL and TYPE=HOME. A line with no colon
// outside quotes is returned untouched.
std::string normalized(const std::string& line) {
    // The name and parameters end at the first colon outside quotes.
    size_t colon = std::string::npos;
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"') {
            quoted = !quoted;
        } else if (line[i] == ':' && !quoted) {
            colon = i;
            break;
        }
    }
    if (colon == std::string::npos) {
        return line;
    }
    const std::vector<std::string> head =
        splitOutsideQuotes(std::string_view(line).substr(0, colon), ';');
    std::vector<std::string> parameters;
    for (size_t i = 1; i < head.size(); ++i) {
        const size_t equals = head[i].find('=');
        if (equals == std::string::npos) {
            // vCard 2.1's bare type ("CELL") is a TYPE.
            parameters.push_back("TYPE=" + capitals(head[i]));
            continue;
        }
        const std::string name = capitals(head[i].substr(0, equals));
        for (const std::string& value : splitOutsideQuotes(head[i].substr(equals + 1), ',')) {
            std::string bare = value;
            // Quotes go only after the split at commas, which needs them to tell a comma inside a
            // value from a separator.
            bare.erase(std::remove(bare.begin(), bare.end(), '"'), bare.end());
            parameters.push_back(name + "=" + capitals(bare));
        }
    }
    std::sort(parameters.begin(), parameters.end());
    std::string result = capitals(head[0]);
    for (const std::string& parameter : parameters) {
        result += ";" + parameter;
    }
    return result + line.substr(colon);
}

// Cutting at the first ";" or ":" before looking for the dot keeps dots in the value out of it:
// "ITEM1.TEL:1.5" gives "TEL".
std::string nameOf(const std::string& property) {
    std::string head = property.substr(0, property.find_first_of(";:"));
    const size_t dot = head.find('.');
    return dot == std::string::npos ? head : head.substr(dot + 1);
}

}  // namespace

std::vector<std::string> cardProperties(std::string_view card) {
    std::vector<std::string> properties;
    for (const std::string& line : unfoldedLines(card)) {
        properties.push_back(normalized(line));
    }
    std::sort(properties.begin(), properties.end());
    return properties;
}

std::vector<std::string> propertiesNamed(const std::vector<std::string>& properties,
                                         std::string_view name) {
    std::vector<std::string> named;
    for (const std::string& property : properties) {
        if (nameOf(property) == capitals(name)) {
            named.push_back(property);
        }
    }
    return named;
}

// A property with an empty value and a missing one both give "", so cardsByUid() rejects "UID:"
// just as it rejects a card without UID.
std::string onlyValue(const std::vector<std::string>& properties, std::string_view name) {
    const std::vector<std::string> named = propertiesNamed(properties, name);
    if (named.size() > 1) {
        throw std::runtime_error("more than one " + std::string(name));
    }
    if (named.empty()) {
        return "";
    }
    // The value follows the first colon outside quotes, which normalized() left unquoted
    // in the parameters.
    return named.front().substr(named.front().find(':') + 1);
}

std::map<std::string, FolderCard> cardsByUid(const std::string& folder) {
    std::map<std::string, FolderCard> cards;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        // The comparison is case-sensitive, so "a.VCF" is skipped.
        if (entry.path().extension() != ".vcf") {
            continue;
        }
        FolderCard card;
        card.file = entry.path().filename().string();
        std::ifstream in(entry.path(), std::ios::binary);
        card.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        card.properties = cardProperties(card.bytes);
        const std::string uid = onlyValue(card.properties, "UID");
        if (uid.empty()) {
            throw std::runtime_error(card.file + " in " + folder + " has no UID");
        }
        // Checked before emplace(), which would silently keep the first card and drop this one.
        if (cards.contains(uid)) {
            throw std::runtime_error(card.file + " and " + cards[uid].file + " in " + folder +
                                     " hold one UID");
        }
        cards.emplace(uid, std::move(card));
    }
    return cards;
}

}  // namespace e2e
