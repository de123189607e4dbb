// One vCard changed to hold the book's three texts of its contact, every other byte kept: a
// card holds far more than the book shows (more numbers, addresses, a photo, notes), and
// none of that may change because the book edited a name. Bytes in, bytes out; no files.
//
// A card's texts are those the import stores from it (vcard_reader.h): its name and mobile
// chosen by the import's rules and changed to fit the book, "-" for a missing one.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// A contact's three texts, as the book holds them ("-" for a missing one).
struct CardTexts {
    std::string firstName = "-";
    std::string lastName = "-";
    std::string mobile = "-";
    friend bool operator==(const CardTexts&, const CardTexts&) = default;
};

// What the import makes of one card, and where the lines it made it of stand.
struct CardReading {
    // The bytes hold exactly one card that gives a contact (other cards, group cards
    // among them, make this false; so do bytes that are no vCard).
    bool oneCard = false;
    // The bytes hold one card that the import skips as a group's (KIND:group), which is no
    // contact and is left as it is.
    bool groupCard = false;
    CardTexts texts;
    // The UID's value, blanks at its ends left out; empty when the card has none.
    std::string uid;
    // The TEL line taken as the mobile: the offset of its first byte in the bytes given,
    // and its bytes, folds and all; `hasMobileLine` false where the card has no number.
    bool hasMobileLine = false;
    std::size_t mobileLineOffset = 0;
    std::string mobileLine;
    // A company's card: KIND:org, X-ABShowAs:COMPANY, or a name the import took from ORG.
    // Its name is kept whole as the first name.
    bool company = false;
};

CardReading cardTexts(std::string_view cardBytes);

struct PatchedCard {
    bool oneCard = false;  // false: the bytes were given back as they came
    bool changed = false;  // false: `bytes` are the bytes given, untouched
    std::string bytes;
};

// The card changed so that the import reads `texts` from it, changing only the logical
// lines of N, FN, ORG (a company's card) and the one TEL the mobile came from, each keeping
// its group, its parameters and the other parts of its value; every other line keeps its
// bytes and its place. A line written is folded at 75 bytes, never inside a UTF-8
// character, and ends as the card's first line does (CR LF or LF).
//
// - A name is written in N (its family and given parts) and FN, which is then rebuilt from
//   N's parts (prefix, given, additional, family, suffix); FN is rebuilt only when the name
//   changed, or when it stood for a card without a name (the number, as the export writes
//   it) and the number changed. A card without N (a 2.1 card, say) gets one after its FN.
// - A company's card is written in ORG's first part and FN, the first and last name joined
//   by a blank, and never gets an N. Where its name came from ORG alone (no mark, FN empty),
//   FN is left alone (written, it would be read for the name, split at its last blank), but
//   for the number it may stand for.
// - The mobile is written in its TEL line, a "tel:" URI kept a URI (" ext. N" becomes
//   ";ext=N"); "-" takes the line out (the card's next number, if any, is then the one the
//   import reads); a card without a number gets a TEL line before its END: TEL;TYPE=CELL,
//   or in a 4.0 card TEL;VALUE=uri;TYPE=cell:tel:..., a number no URI can hold written
//   TEL;VALUE=text;TYPE=cell.
// - A line written is UTF-8: a quoted-printable one (vCard 2.1) loses its ENCODING and
//   CHARSET, and a 2.1 line that holds bytes beyond ASCII says CHARSET=UTF-8.
// - "-" is written as an empty value; "\", "," and ";" are escaped, a line end written "\n".
//
// When the card's texts are `texts` already, the bytes come back untouched.
PatchedCard patchCard(std::string_view cardBytes, const CardTexts& texts);

// A new card for a contact of the book: vCard 3.0 with CR LF, BEGIN, VERSION, UID, FN, N,
// TEL;TYPE=CELL (none without a mobile), END. FN is never empty: the first and last name,
// else the number (as the export writes a contact without a name), else "-".
std::string newCard(std::string_view uid, const CardTexts& texts);

// Which of the three texts.
enum class CardField { FirstName, LastName, Mobile };

struct MergedCards {
    bool oneCardEach = false;  // false: a or b is not one card, or their UIDs differ
    std::string bytes;         // b, patched
    // The fields changed in both since `agreed`, to different values: b's is kept, and
    // a's is here so the caller can name it.
    struct Lost {
        CardField field;
        std::string aText;
    };
    std::vector<Lost> lost;
};

// Card b whole, each of its three texts taken from card a where a's differs from `agreed`
// and b's does not.
MergedCards mergeCards(std::string_view a, std::string_view b, const CardTexts& agreed);
