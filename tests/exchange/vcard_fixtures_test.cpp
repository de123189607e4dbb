// Whole vCard files in the shapes the phones and address books people use write them, each
// with the contacts it must give.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exchange/contacts_import.h"
#include "exchange_test_values.h"

using exchange_test::readAll;
using exchange_test::Texts;
using exchange_test::unusableLines;
using exchange_test::withCrLf;

namespace {

// An Android phone's export: vCard 2.1, names in quoted-printable UTF-8 (a long one cut by
// a soft line break inside a character), bare types, a Latin-1 card, a photo in base64 whose
// lines go on without a ":", and a card with a number alone.
const char* const ANDROID_21 = R"(BEGIN:VCARD
VERSION:2.1
N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:M=C3=BCller;J=C3=BCrgen;;;
FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:J=C3=BCrgen M=C3=BCller
TEL;HOME:+49 30 1234567
TEL;CELL:+49 170 1234567
EMAIL;HOME:juergen@example.de
END:VCARD
BEGIN:VCARD
VERSION:2.1
N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=E5=B1=B1=E7=94=B0;=E5=A4=AA=E9=83=
=8E;;;
FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=E5=A4=AA=E9=83=8E =E5=B1=B1=E7=94=B0
TEL;WORK;PREF:+81 3 1234 5678
TEL;HOME:+81 3 8765 4321
NOTE;ENCODING=QUOTED-PRINTABLE:First line=0D=0Asecond line, which is long enough to =
need a soft line break
END:VCARD
BEGIN:VCARD
VERSION:2.1
N;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:Lef=E8vre;Fran=E7ois;;;
TEL;VOICE:01 23 45 67 89
PHOTO;ENCODING=BASE64;JPEG:/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAAgGBgcGBQgHBwcJCQgKDBQNDAsLDBkS
Ew8UHRofHh0aHBwgJC4nICIsIxwcKDcpLDAxNDQ0Hyc5PTgyPC4zNDL/wAALCAABAAEBAREA

END:VCARD
BEGIN:VCARD
VERSION:2.1
TEL;CELL:+1 555 0100
END:VCARD
)";

TEST(VcardFixtures, AndroidTwoOneWithQuotedPrintableAndCharsets) {
    const auto read = readAll(withCrLf(ANDROID_21));
    EXPECT_EQ(read.contacts, (std::vector<Texts>{
                                 {"J\u00fcrgen", "M\u00fcller", "+49 170 1234567"},
                                 {"\u592a\u90ce", "\u5c71\u7530", "+81 3 1234 5678"},
                                 {"Fran\u00e7ois", "Lef\u00e8vre", "01 23 45 67 89"},
                                 {"-", "-", "+1 555 0100"},
                             }));
    EXPECT_EQ(read.lines, (std::vector<std::size_t>{1, 9, 19, 27}));
    EXPECT_TRUE(read.report.unusable.empty());
    EXPECT_EQ(read.report.missingFields, 2u);
    EXPECT_EQ(read.report.format, ExchangeFormat::Vcard);
}

// An iPhone's export: vCard 3.0, "item1." groups, lower-case types given one by one, several
// numbers, an escaped comma in a name, folded lines, and a group card.
const char* const IOS_30 = R"(BEGIN:VCARD
VERSION:3.0
PRODID:-//Apple Inc.//iPhone OS 17.2//EN
N:Smith;Anne Marie;;;
FN:Anne Marie Smith
ORG:Smith\, Jones & Co.;
item1.TEL;type=pref:+1 (555) 010-0001
TEL;type=HOME;type=VOICE:+1 555 010 0002
TEL;type=CELL;type=VOICE:+1 555 010 0003
item2.EMAIL;type=INTERNET:anne@example.com
item2.X-ABLabel:_$!<Other>!$_
END:VCARD
BEGIN:VCARD
VERSION:3.0
N:O'Neil\, Jr.;Pat;;;
FN:Pat O'Neil\, Jr.
item1.TEL;type=pref:555-0104
TEL;type=WORK:555-0105
NOTE:A note long enough to be folded by the writer\, with its commas and its
  blanks.
END:VCARD
BEGIN:VCARD
VERSION:3.0
N:;;;;
FN:Friends
X-ADDRESSBOOKSERVER-KIND:group
X-ADDRESSBOOKSERVER-MEMBER:urn:uuid:4fbe8971-0bc3-424c-9c26-36c3e1eff6b1
END:VCARD
)";

TEST(VcardFixtures, IosThreeZeroWithGroupsAndSeveralNumbers) {
    const auto read = readAll(withCrLf(IOS_30));
    EXPECT_EQ(read.contacts, (std::vector<Texts>{
                                 {"Anne Marie", "Smith", "+1 555 010 0003"},
                                 {"Pat", "O'Neil, Jr.", "555-0104"},
                             }));
    EXPECT_TRUE(read.report.unusable.empty());
    EXPECT_EQ(read.report.cardsSkipped, 1u);
    EXPECT_EQ(read.report.missingFields, 0u);
}

// vCard 4.0: numbers as tel: URIs, TYPE in quotes and as a list, PREF as a parameter, a
// card with FN alone, and a group card.
const char* const VCARD_40 = R"(BEGIN:VCARD
VERSION:4.0
FN:Kai Müller-Ost
TEL;VALUE=uri;TYPE=work:tel:+49-30-555-0102;ext=7
TEL;VALUE=uri;TYPE="voice,cell";PREF=1:tel:+49-170-555-0101
END:VCARD
BEGIN:VCARD
VERSION:4.0
KIND:group
FN:Team
MEMBER:urn:uuid:03a0e51f-d1aa-4385-8a53-e29025acd8af
END:VCARD
BEGIN:VCARD
VERSION:4.0
N:van der Berg;Jan;;;
FN:Jan van der Berg
TEL;VALUE=uri;TYPE=home:tel:+31-20-555-0103
TEL;VALUE=uri;PREF=1:tel:+31-6-5555-0104
EMAIL:jan@example.org
END:VCARD
BEGIN:VCARD
VERSION:4.0
FN:Cher
TEL;VALUE=uri:tel:+1-555-555-0105
END:VCARD
)";

TEST(VcardFixtures, FourZeroWithTelUris) {
    const auto read = readAll(withCrLf(VCARD_40));
    EXPECT_EQ(read.contacts, (std::vector<Texts>{
                                 {"Kai", "M\u00fcller-Ost", "+49-170-555-0101"},
                                 {"Jan", "van der Berg", "+31-6-5555-0104"},
                                 {"Cher", "-", "+1-555-555-0105"},
                             }));
    EXPECT_EQ(read.report.cardsSkipped, 1u);
    EXPECT_EQ(read.report.missingFields, 1u);
}

// A file of several cards inside an address book wrapper, where one card has a line that
// cannot be read, one holds a nested AGENT card, one never ends, and one has neither a name
// nor a number: the others still count, and each bad one is told with its line.
const char* const MIXED = R"(BEGIN:VADDRESSBOOK
BEGIN:VCARD
VERSION:3.0
N:Lee;Ann;;;
TEL;TYPE=CELL:555-0201
END:VCARD
BEGIN:VCARD
VERSION:3.0
N:Broken;Bea;;;
this line has no colon
TEL;TYPE=CELL:555-0202
END:VCARD
BEGIN:VCARD
VERSION:2.1
N:Boss;Carl;;;
AGENT:
BEGIN:VCARD
VERSION:2.1
N:Assistant;Dana;;;
TEL;CELL:555-0299
END:VCARD
TEL;CELL:555-0203
END:VCARD
BEGIN:VCARD
VERSION:3.0
N:Unended;Ed;;;
TEL;TYPE=CELL:555-0204
BEGIN:VCARD
VERSION:3.0
NOTE:only a note
END:VCARD
BEGIN:VCARD
VERSION:3.0
FN:Fay Wong
TEL:555-0206
END:VCARD
END:VADDRESSBOOK
)";

TEST(VcardFixtures, MixedFileWithUnusableCardsInTheMiddle) {
    const auto read = readAll(MIXED);
    EXPECT_EQ(read.contacts, (std::vector<Texts>{
                                 {"Ann", "Lee", "555-0201"},
                                 {"Carl", "Boss", "555-0203"},
                                 {"Fay", "Wong", "555-0206"},
                             }));
    EXPECT_EQ(unusableLines(read.report), (std::vector<std::size_t>{10, 24, 28}));
    ASSERT_EQ(read.report.unusable.size(), 3u);
    EXPECT_EQ(read.report.unusable[0].reason, "the line cannot be read");
    EXPECT_EQ(read.report.unusable[1].reason, "the card has no END:VCARD");
    EXPECT_EQ(read.report.unusable[2].reason, "it holds neither a name nor a number");
    EXPECT_EQ(read.report.cardsSkipped, 1u);
}

}  // namespace
