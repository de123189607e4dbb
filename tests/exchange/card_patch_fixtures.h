// Cards written by hand in the shapes phones, servers and address books keep, for the tests
// of the card patcher: vCard 2.1, 3.0 and 4.0, with LF line ends (the tests make them CR LF
// too).
#pragma once

#include <string_view>

namespace card_fixtures {

// A 3.0 card as a phone's server keeps it: groups, labels, X- lines, e-mail addresses, a
// second number, an address and a photo whose base64 is folded.
inline constexpr std::string_view FULL_30 =
    "BEGIN:VCARD\n"
    "VERSION:3.0\n"
    "PRODID:-//Hand written//Card 1//EN\n"
    "UID:5f0c3a1e-1b2d-4c5e-8f90-a1b2c3d4e5f6\n"
    "N:Lee;Ann;Marie;Dr.;PhD\n"
    "FN:Dr. Ann Marie Lee PhD\n"
    "EMAIL;TYPE=INTERNET,HOME:ann@example.org\n"
    "EMAIL;TYPE=INTERNET,WORK:a.lee@example.com\n"
    "item1.TEL;TYPE=CELL:+1 555 0100\n"
    "item1.X-ABLabel:_$!<Mobile>!$_\n"
    "TEL;TYPE=HOME,VOICE:+1 555 0199\n"
    "item2.ADR;TYPE=HOME:;;12 Elm St;Springfield;IL;62701;USA\n"
    "item2.X-ABADR:us\n"
    "PHOTO;ENCODING=b;TYPE=JPEG:AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIj\n"
    " JCUmJygpKissLS4vMDEyMzQ1Njc4OTo7PD0+P0BBQkNERUZHSElKS0xNTk9QUVJTVFVWV1hZWl\n"
    " tcXV5fYGFiY2RlZmdoaWprbG1ub3BxcnN0dXZ3eHl6e3x9fn+AgYKDhIWGh4iJiouMjY6PkJGS\n"
    " k5SV\n"
    "BDAY:1980-04-01\n"
    "X-SOCIALPROFILE;type=twitter:https://twitter.com/annlee\n"
    "NOTE:Met at the conference\\, 2019\n"
    "END:VCARD\n";

// Its mobile is not typed: an X-ABLabel after it calls its group's number the mobile, and
// a work number comes first.
inline constexpr std::string_view LABELLED_30 =
    "BEGIN:VCARD\n"
    "VERSION:3.0\n"
    "N:Okafor;Chidi;;;\n"
    "FN:Chidi Okafor\n"
    "TEL;TYPE=WORK:555-0100\n"
    "item3.TEL:555-0142\n"
    "X-PHONETIC-FIRST-NAME:Chee-dee\n"
    "item3.X-ABLabel:_$!<Mobile>!$_\n"
    "END:VCARD\n";

// A 4.0 card of tel: URIs, a quoted list of types.
inline constexpr std::string_view URI_40 =
    "BEGIN:VCARD\n"
    "VERSION:4.0\n"
    "UID:urn:uuid:0b3e4f5a-6c7d-4e8f-9a0b-1c2d3e4f5a6b\n"
    "FN:\xc3\x89lodie Durand\n"
    "N:Durand;\xc3\x89lodie;;;\n"
    "TEL;VALUE=uri;TYPE=\"voice,cell\";PREF=1:tel:+33-6-12-34-56-78\n"
    "TEL;VALUE=uri;TYPE=work:tel:+33-1-23-45-67-89;ext=12\n"
    "EMAIL:elodie@example.fr\n"
    "END:VCARD\n";

// Cards without a mobile.
inline constexpr std::string_view NO_NUMBER_40 =
    "BEGIN:VCARD\n"
    "VERSION:4.0\n"
    "FN:Kai Berg\n"
    "N:Berg;Kai;;;\n"
    "EMAIL;TYPE=work:kai@example.no\n"
    "END:VCARD\n";
inline constexpr std::string_view NO_NUMBER_30 =
    "BEGIN:VCARD\n"
    "VERSION:3.0\n"
    "N:Berg;Kai;;;\n"
    "FN:Kai Berg\n"
    "EMAIL;TYPE=INTERNET:kai@example.no\n"
    "END:VCARD\n";

// The mobile's line folded, between two other numbers.
inline constexpr std::string_view FOLDED_30 =
    "BEGIN:VCARD\n"
    "VERSION:3.0\n"
    "N:Nakamura;Yui;;;\n"
    "FN:Yui\n"
    "  Nakamura\n"
    "TEL;TYPE=HOME:03-1234-5678\n"
    "TEL;TYPE=CELL;TYPE=PREF;X-CUSTOM-PARAMETER=a-long-value-to-fold-the-line:09\n"
    " 0-1234-5678\n"
    "TEL;TYPE=FAX:03-1234-9999\n"
    "END:VCARD\n";

// Companies: a 4.0 organisation, an iPhone's company with an empty N, and a 2.1 card whose
// name is its ORG alone.
inline constexpr std::string_view KIND_ORG_40 =
    "BEGIN:VCARD\n"
    "VERSION:4.0\n"
    "KIND:org\n"
    "FN:Acme Plumbing\n"
    "ORG:Acme Plumbing;Service Desk\n"
    "TEL;TYPE=work:+44 20 7946 0000\n"
    "END:VCARD\n";
inline constexpr std::string_view SHOW_AS_COMPANY_30 =
    "BEGIN:VCARD\n"
    "VERSION:3.0\n"
    "N:;;;;\n"
    "FN:Northwind Traders\n"
    "ORG:Northwind Traders;\n"
    "X-ABShowAs:COMPANY\n"
    "TEL;TYPE=MAIN:555-0111\n"
    "END:VCARD\n";
inline constexpr std::string_view ORG_ONLY_21 =
    "BEGIN:VCARD\n"
    "VERSION:2.1\n"
    "ORG:Contoso Ltd;Sales\n"
    "TEL;WORK:555-0100\n"
    "END:VCARD\n";

// A company named by its ORG alone, whose FN is its number, as a contact without a name.
inline constexpr std::string_view ORG_AND_NUMBER_30 =
    "BEGIN:VCARD\n"
    "VERSION:3.0\n"
    "N:;;;;\n"
    "FN:555-0100\n"
    "ORG:Contoso Ltd\n"
    "TEL;TYPE=WORK:555-0100\n"
    "END:VCARD\n";

// 2.1 in Latin-1 and UTF-8 quoted-printable, soft line breaks in FN and in a NOTE, and a
// photo in 2.1's base64 lines.
inline constexpr std::string_view QUOTED_21 =
    "BEGIN:VCARD\n"
    "VERSION:2.1\n"
    "N;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:M=FCller;J=FCrgen;Andr=E9;Herr;\n"
    "FN;ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8:Herr J=C3=BCrgen =\n"
    "Andr=C3=A9 M=C3=BC=\n"
    "ller\n"
    "TEL;CELL;PREF:+49 170 1234567\n"
    "TEL;HOME:+49 30 1234567\n"
    "NOTE;ENCODING=QUOTED-PRINTABLE:Erste Zeile=0D=0A=\n"
    "Zweite Zeile\n"
    "PHOTO;ENCODING=BASE64;TYPE=GIF:\n"
    "    yMnKy8zNzs/Q0dLT1NXW19jZ2tvc3d7f4OHi4+Tl5ufo6err7O3u7/Dx\n"
    "\n"
    "END:VCARD\n";

// A 2.1 card named by FN alone.
inline constexpr std::string_view FN_ONLY_21 =
    "BEGIN:VCARD\n"
    "VERSION:2.1\n"
    "FN:Bob Stone\n"
    "TEL;VOICE:555-0177\n"
    "END:VCARD\n";

// A contact without a name, as the export writes it: FN is the number.
inline constexpr std::string_view NAMELESS_30 =
    "BEGIN:VCARD\n"
    "VERSION:3.0\n"
    "FN:555-0100\n"
    "N:;;;;\n"
    "TEL;TYPE=CELL:555-0100\n"
    "UID:urn:uuid:636f6e74-6163-8b00-8000-000000070000\n"
    "END:VCARD\n";

}  // namespace card_fixtures
