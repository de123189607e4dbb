// Which name and which number a card or a row gives: the display name and the
// organisation where the given and family names are empty, an organisation's name whole,
// the mobile chosen by its kind and its preference, a tel: URI's number, and what the book
// has no place for, counted.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "exchange/contacts_import.h"
#include "exchange_test_values.h"

using exchange_test::readAll;
using exchange_test::Texts;

namespace {

// Tables of small vCards and CSV files are run through the import, and what comes out is compared
// with values written beside each input. Two parameterised checks share the work: one expects a
// single contact with its first name, last name and number, the other expects tallies for a whole
// file. Both hand the bytes to readAll and look only at the contacts and the report it returns, so
// a new case is a new table entry and needs no new test code. The card helpers wrap a body in its
// envelope, while CSV cases spell out their header row and lines themselves. No state passes from
// one case to the next.
struct EntryCase {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores and
    // must be unique within its table; GoogleTest rejects the suite otherwise. It points at a
    // string literal, so nothing has to own it.
    const char* name;
    // The complete input, with each line ending written out as CRLF, because folded lines and
    // quoted-printable soft breaks are part of what some cases try.
    std::string bytes;
    // First name, last name and number, in that order. A field the entry gives nothing for is
    // expected as "-", not as empty text: a lone organisation with no number is {"Initech", "-",
    // "-"}.
    Texts contact;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// EntryCase. Without it a failing case would be described by a dump of the struct's raw bytes
// instead of its name.
void PrintTo(const EntryCase& c, std::ostream* os) {
    *os << c.name;
}

// The body must end its own last line with CRLF, since END:VCARD is appended straight after it;
// without that the end marker would run into the last property. The result also ends in CRLF, so
// cards can be joined with + into one file of several.
std::string card(const std::string& version, const std::string& body) {
    return "BEGIN:VCARD\r\nVERSION:" + version + "\r\n" + body + "END:VCARD\r\n";
}
// Cases in this version state a preference as a type, such as TYPE=CELL,PREF. Version 2.1 has no
// such shorthand here: its cases call card directly, for bare types like TEL;CELL and for
// quoted-printable text.
std::string card3(const std::string& body) {
    return card("3.0", body);
}
// Needed where a case depends on the numbered preference, such as PREF=1, or on a property like
// KIND:org that decides how the name is taken.
std::string card4(const std::string& body) {
    return card("4.0", body);
}

// A card or row gives the one contact; its bytes are read whole, in windows and in parts.
class OneEntry : public ::testing::TestWithParam<EntryCase> {};

// Runs once for each entry of the three tables instantiated on this fixture. The checks are EXPECT
// and not ASSERT, so one failing run shows the refusal, the unusable entries and the contacts
// together.
TEST_P(OneEntry, GivesItsContact) {
    const EntryCase& c = GetParam();
    const auto read = readAll(c.bytes);
    // The refusal text is streamed so that a failure says why the file was turned away, not just
    // that it was.
    EXPECT_FALSE(read.report.refused) << read.report.refusal;
    // An entry set aside as unusable would leave the contact list short; checking this first tells
    // that apart from a contact read with wrong texts.
    EXPECT_TRUE(read.report.unusable.empty());
    // Comparing the whole list, not its first element, also fails when an entry yields no contact
    // or more than one.
    EXPECT_EQ(read.contacts, std::vector<Texts>{c.contact});
}

// Gives readable names such as Names/OneEntry.GivesItsContact/CsvFileAsBeforeFullName in place of
// a running index, so a single case can be picked with a filter. The table's prefix is part of the
// full name, so two tables may use the same case name.
std::string testName(const ::testing::TestParamInfo<EntryCase>& p) {
    return p.param.name;
}

// A person's name is sought in the given and family names, then the display name, then the
// organisation. One filled name field is enough to stop there: last name Roe beside display name
// Jane Roe gives "-" and "Roe". A display name splits at its last blank, so " Mary Ann Smith "
// gives "Mary Ann" and "Smith". An organisation stays whole as the first name, and only its first
// component counts: "Globex Corporation;Sales" loses Sales, while an escaped comma stays. KIND:org
// or X-ABShowAs:COMPANY puts the unsplit display name ahead of the name fields.
INSTANTIATE_TEST_SUITE_P(
    Names, OneEntry,
    ::testing::Values(
        EntryCase{"OrganisationAloneIsTheFirstNameWhole",
                  card3("N:;;;;\r\nORG:Globex Corporation;Sales\r\nTEL:1\r\n"),
                  {"Globex Corporation", "-", "1"}},
        EntryCase{"OrganisationWithoutAnyN",
                  card3("ORG:Globex Corporation\r\n"),
                  {"Globex Corporation", "-", "-"}},
        EntryCase{"OrganisationsBlanksAtTheEndsGo",
                  card3("ORG:  Acme  Plumbing \r\n"),
                  {"Acme  Plumbing", "-", "-"}},
        EntryCase{"OrganisationInQuotedPrintable",
                  card("2.1",
                       "N:;;;;\r\nORG;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:M=C3=BCller Bau "
                       "GmbH;Verkauf\r\n"),
                  {"M\u00fcller Bau GmbH", "-", "-"}},
        EntryCase{"OrganisationWithAnEscapedComma",
                  card3("ORG:ABC\\, Inc.;Marketing\r\n"),
                  {"ABC, Inc.", "-", "-"}},
        EntryCase{"FormattedNameBeforeOrganisation",
                  card3("ORG:Initech\r\nFN:Jane Roe\r\n"),
                  {"Jane", "Roe", "-"}},
        EntryCase{"NamesBeforeBoth",
                  card3("ORG:Initech\r\nFN:J. Roe\r\nN:Roe;Jane;;;\r\n"),
                  {"Jane", "Roe", "-"}},
        EntryCase{"BlankFormattedNameFallsToOrganisation",
                  card3("FN: \r\nORG:Initech\r\n"),
                  {"Initech", "-", "-"}},
        EntryCase{"KindOrgKeepsItsFormattedNameWhole",
                  card4("KIND:org\r\nFN:Acme Plumbing\r\nTEL:1\r\n"),
                  {"Acme Plumbing", "-", "1"}},
        EntryCase{"KindOrgInAnyCaseBeforeItsN",
                  card4("N:Plumbing;Acme;;;\r\nFN:Acme Plumbing\r\nKind: ORG\r\n"),
                  {"Acme Plumbing", "-", "-"}},
        EntryCase{"KindOrgWithoutAFormattedNameTakesItsOrganisation",
                  card4("KIND:org\r\nN:;;;;\r\nORG:ABC\\, Inc.;North American Division\r\n"),
                  {"ABC, Inc.", "-", "-"}},
        EntryCase{"KindOrgWithNeitherKeepsItsN",
                  card4("KIND:org\r\nN:Roe;Jane;;;\r\n"),
                  {"Jane", "Roe", "-"}},
        EntryCase{"KindIndividualIsAPerson",
                  card4("KIND:individual\r\nFN:Acme Plumbing\r\n"),
                  {"Acme", "Plumbing", "-"}},
        EntryCase{"ShowAsCompanyBeforeThePersonsName",
                  card3("N:Coyote;Wile E.;;;\r\nFN:Acme Corporation\r\nORG:Acme "
                        "Corporation;\r\nX-ABShowAs:COMPANY\r\n"),
                  {"Acme Corporation", "-", "-"}},
        EntryCase{"CsvCompanyWithoutNames",
                  "First Name,Last Name,Company,Business Phone\r\n"
                  "\"\",\"\",\"Globex Corporation\",\"+1 555 0190\"\r\n",
                  {"Globex Corporation", "-", "+1 555 0190"}},
        EntryCase{"CsvDisplayNameOfOneWord",
                  "First Name,Last Name,Display Name,Mobile Number\r\n,,Mum,0170 1\r\n",
                  {"Mum", "-", "0170 1"}},
        EntryCase{"CsvDisplayNameSplitAtItsLastBlank",
                  "First Name,Last Name,Display Name\r\n,, Mary Ann Smith \r\n",
                  {"Mary Ann", "Smith", "-"}},
        EntryCase{"CsvDisplayNamesInTheirOrderNotTheColumns",
                  "Full Name,File As,Name,Display Name\r\nD,C,B,A\r\n",
                  {"A", "-", "-"}},
        EntryCase{"CsvFileAsBeforeFullName", "Full Name,File As\r\nD,C\r\n", {"C", "-", "-"}},
        EntryCase{"CsvOrganisationsInTheirOrderNotTheColumns",
                  "Organization 1 - Name,Organization Name,Organization,Company\r\nD,C,B,A\r\n",
                  {"A", "-", "-"}},
        EntryCase{"CsvOrganizationNameBeforeGooglesOlderColumn",
                  "Organization 1 - Name,Organization Name\r\nOld Ltd,New Ltd\r\n",
                  {"New Ltd", "-", "-"}},
        EntryCase{"CsvDisplayNameBeforeCompany",
                  "Company,Display Name\r\nGlobex Corporation,Hank Scorpio\r\n",
                  {"Hank", "Scorpio", "-"}},
        EntryCase{"CsvBlankDisplayNameFallsToCompany",
                  "Company,Display Name\r\nGlobex Corporation,\" \"\r\n",
                  {"Globex Corporation", "-", "-"}},
        EntryCase{"CsvLastNameAloneBeforeDisplayName",
                  "Last Name,Display Name\r\nRoe,Jane Roe\r\n",
                  {"-", "Roe", "-"}}),
    testName);

// Kind decides before preference: a mobile beats other lines, and these beat faxes and pagers, so
// a home number with PREF=1 loses to a plain cell. Within one kind the preferred number wins, else
// the first. PREF is compared as a number, lowest first: 9 beats 10, which a comparison as text
// would reverse, and even 100 beats none. An X-ABLabel applies to the TEL of the same item group,
// before or after it. The quoted-printable number 0770= continued by 0=20900123 joins to 07700
// 900123, as =20 is a blank.
INSTANTIATE_TEST_SUITE_P(
    TheMobile, OneEntry,
    ::testing::Values(
        EntryCase{"FaxFirstThenHome",
                  card3("TEL;TYPE=FAX:1\r\nTEL;TYPE=HOME:2\r\nFN:A\r\n"),
                  {"A", "-", "2"}},
        EntryCase{"PreferredFaxAfterAnUntypedNumber",
                  card3("TEL;TYPE=FAX,PREF:1\r\nTEL:2\r\nFN:A\r\n"),
                  {"A", "-", "2"}},
        EntryCase{"PagerFirstThenWork",
                  card("2.1", "TEL;PAGER:1\r\nTEL;WORK:2\r\nFN:A\r\n"),
                  {"A", "-", "2"}},
        EntryCase{"TextphoneFirstThenHome",
                  card4("TEL;TYPE=textphone:1\r\nTEL;TYPE=home:2\r\nFN:A\r\n"),
                  {"A", "-", "2"}},
        EntryCase{"OnlyAPager", card3("TEL;TYPE=PAGER:1\r\nFN:A\r\n"), {"A", "-", "1"}},
        EntryCase{"OnlyAFaxAndAPagerTheFirst",
                  card3("TEL;TYPE=FAX:1\r\nTEL;TYPE=PAGER:2\r\nFN:A\r\n"),
                  {"A", "-", "1"}},
        EntryCase{"OnlyFaxesThePreferred",
                  card3("TEL;TYPE=FAX:1\r\nTEL;TYPE=FAX;TYPE=PREF:2\r\nFN:A\r\n"),
                  {"A", "-", "2"}},
        EntryCase{"AFaxThatIsAlsoVoice",
                  card3("TEL;TYPE=FAX,VOICE:1\r\nTEL;TYPE=HOME:2\r\nFN:A\r\n"),
                  {"A", "-", "1"}},
        EntryCase{"CellAndPagerIsAMobile",
                  card3("TEL:1\r\nTEL;TYPE=PAGER,CELL:2\r\nFN:A\r\n"),
                  {"A", "-", "2"}},
        EntryCase{"SeveralCellsTheFirst",
                  card3("TEL;TYPE=CELL:1\r\nTEL;TYPE=CELL:2\r\nFN:A\r\n"),
                  {"A", "-", "1"}},
        EntryCase{"SeveralCellsThePreferred",
                  card3("TEL;TYPE=CELL:1\r\nTEL;TYPE=CELL;TYPE=PREF:2\r\nTEL;TYPE=CELL,PREF:3\r\n"
                        "FN:A\r\n"),
                  {"A", "-", "2"}},
        EntryCase{"SeveralCellsThePreferredOfTwoOne",
                  card("2.1", "TEL;CELL:1\r\nTEL;PREF;CELL:2\r\nFN:A\r\n"),
                  {"A", "-", "2"}},
        EntryCase{"PreferredHomeAfterAnyCell",
                  card4("TEL;TYPE=home;PREF=1:1\r\nTEL;TYPE=cell:2\r\nFN:A\r\n"),
                  {"A", "-", "2"}},
        EntryCase{"FourZeroPrefOneBeforePrefTwo",
                  card4("TEL;TYPE=cell;PREF=2:1\r\nTEL;TYPE=cell:2\r\nTEL;TYPE=cell;PREF=1:3\r\n"
                        "FN:A\r\n"),
                  {"A", "-", "3"}},
        EntryCase{"FourZeroPrefTenAfterPrefNine",
                  card4("TEL;PREF=10:1\r\nTEL;PREF=9:2\r\nFN:A\r\n"),
                  {"A", "-", "2"}},
        EntryCase{"FourZeroPrefBeforeNone",
                  card4("TEL:1\r\nTEL;PREF=100:2\r\nFN:A\r\n"),
                  {"A", "-", "2"}},
        EntryCase{"IphoneLabelAfterItsNumber",
                  card3("TEL;type=HOME:1\r\nitem2.TEL:2\r\nitem2.X-ABLabel:_$!<Mobile>!$_\r\n"
                        "FN:A\r\n"),
                  {"A", "-", "2"}},
        EntryCase{"IphoneLabelBeforeItsNumber",
                  card3("TEL;type=HOME:1\r\nITEM2.X-ABLabel:_$!<Mobile>!$_\r\nitem2.TEL:2\r\n"
                        "FN:A\r\n"),
                  {"A", "-", "2"}},
        EntryCase{"IphoneLabelAfterAFoldedNumber",
                  card3("TEL;type=HOME:1\r\nitem2.TEL;type=\r\n VOICE:07700\r\n 900123\r\n"
                        "item2.X-ABLabel:_$!<Mobile>!$_\r\nFN:A\r\n"),
                  {"A", "-", "07700900123"}},
        EntryCase{"IphoneLabelAfterANumberInQuotedPrintable",
                  card("2.1",
                       "TEL;HOME:1\r\nitem2.TEL;ENCODING=QUOTED-PRINTABLE:0770=\r\n0=20900123\r\n"
                       "item2.X-ABLabel:_$!<Mobile>!$_\r\nFN:A\r\n"),
                  {"A", "-", "07700 900123"}},
        EntryCase{
            "IphoneLabelsOfManyGroups",
            card3("item1.TEL;type=pref:1\r\nitem2.TEL:2\r\nitem3.TEL:3\r\nitem4.TEL;type=pref:4\r\n"
                  "item3.X-ABLabel:_$!<Mobile>!$_\r\nitem4.X-ABLabel:_$!<Mobile>!$_\r\n"
                  "item1.X-ABLabel:_$!<Home>!$_\r\nFN:A\r\n"),
            {"A", "-", "4"}},
        EntryCase{"IphoneLabelOfAnotherGroup",
                  card3("item1.TEL;type=HOME:1\r\nitem2.X-ABLabel:_$!<Mobile>!$_\r\nitem3.TEL:3\r\n"
                        "FN:A\r\n"),
                  {"A", "-", "1"}},
        EntryCase{"IphoneLabelThatIsNoMobile",
                  card3("TEL:1\r\nitem2.TEL:2\r\nitem2.X-ABLabel:_$!<Main>!$_\r\nFN:A\r\n"),
                  {"A", "-", "1"}},
        EntryCase{"IphoneType",
                  card3("TEL;type=HOME:1\r\nTEL;type=IPHONE:2\r\nFN:A\r\n"),
                  {"A", "-", "2"}},
        EntryCase{"MobileType",
                  card4("TEL;TYPE=work:1\r\nTEL;TYPE=mobile:2\r\nFN:A\r\n"),
                  {"A", "-", "2"}},
        EntryCase{"XMobileType",
                  card3("TEL;TYPE=WORK:1\r\nTEL;TYPE=X-MOBILE:2\r\nFN:A\r\n"),
                  {"A", "-", "2"}},
        EntryCase{
            "XCellBare", card("2.1", "TEL;HOME:1\r\nTEL;X-CELL:2\r\nFN:A\r\n"), {"A", "-", "2"}},
        EntryCase{
            "AnEmptyCellIsNoNumber", card3("TEL;TYPE=CELL:\r\nTEL:2\r\nFN:A\r\n"), {"A", "-", "2"}},
        EntryCase{"GoogleWorkFaxFirstThenHome",
                  "First Name,Phone 1 - Label,Phone 1 - Value,Phone 2 - Label,Phone 2 - Value\r\n"
                  "A,Work Fax,1,Home,2\r\n",
                  {"A", "-", "2"}},
        EntryCase{"GoogleOnlyAPager",
                  "First Name,Phone 1 - Label,Phone 1 - Value\r\nA,Pager,1\r\n",
                  {"A", "-", "1"}},
        EntryCase{"GoogleTheMainOfTwoMobiles",
                  "First Name,Phone 1 - Label,Phone 1 - Value,Phone 2 - Label,Phone 2 - Value\r\n"
                  "A,Mobile,1,* Mobile,2\r\n",
                  {"A", "-", "2"}},
        EntryCase{"GoogleWorkMobile",
                  "First Name,Phone 1 - Type,Phone 1 - Value,Phone 2 - Type,Phone 2 - Value\r\n"
                  "A,Home,1,Work Mobile,2\r\n",
                  {"A", "-", "2"}},
        EntryCase{"GoogleTheMainHomeBeforeWork",
                  "First Name,Phone 1 - Label,Phone 1 - Value,Phone 2 - Label,Phone 2 - Value\r\n"
                  "A,Work,1,* Home,2\r\n",
                  {"A", "-", "2"}},
        EntryCase{"GoogleAListOfMobilesTheFirst",
                  "First Name,Phone 1 - Label,Phone 1 - Value\r\nA,Mobile, 1 ::: 2 \r\n",
                  {"A", "-", "1"}},
        EntryCase{"OutlookFaxFirstThenHome",
                  "First Name,Business Fax,Home Phone\r\nA,1,2\r\n",
                  {"A", "-", "2"}},
        EntryCase{"OutlookPrimaryBeforeHome",
                  "First Name,Home Phone,Primary Phone\r\nA,1,2\r\n",
                  {"A", "-", "2"}},
        EntryCase{"OutlookMobileBeforePrimary",
                  "First Name,Primary Phone,Mobile Phone\r\nA,1,2\r\n",
                  {"A", "-", "2"}},
        EntryCase{"OutlookAssistantAfterBusiness",
                  "First Name,Assistant's Phone,Business Phone\r\nA,1,2\r\n",
                  {"A", "-", "2"}},
        EntryCase{"OutlookOnlyAPagerAndAFax",
                  "First Name,Pager,Business Fax,Radio Phone\r\nA,1,2,\r\n",
                  {"A", "-", "2"}},
        EntryCase{"ThunderbirdMobileNumber",
                  "First Name,Work Phone,Fax Number,Pager Number,Mobile Number\r\nA,,1,2,3\r\n",
                  {"A", "-", "3"}},
        EntryCase{"ThunderbirdWorkBeforeFax",
                  "First Name,Fax Number,Work Phone\r\nA,1,2\r\n",
                  {"A", "-", "2"}}),
    testName);

INSTANTIATE_TEST_SUITE_P(
    TelUris, OneEntry,
    ::testing::Values(EntryCase{"Extension",
                                card4("TEL;VALUE=uri:tel:+353-87-123-4567;ext=12\r\nFN:A\r\n"),
                                {"A", "-", "+353-87-123-4567 ext. 12"}},
                      EntryCase{"ExtensionInAnyCaseAfterAnotherParameter",
                                card4("TEL;VALUE=uri:TEL:+1-201-555-0123;isub=5;EXT=7\r\nFN:A\r\n"),
                                {"A", "-", "+1-201-555-0123 ext. 7"}},
                      EntryCase{
                          "PhoneContextLeftOut",
                          card4("TEL;VALUE=uri:tel:7042;phone-context=example.com\r\nFN:A\r\n"),
                          {"A", "-", "7042"}},
                      EntryCase{"EmptyExtensionLeftOut",
                                card4("TEL:tel:+1-555-0100;ext=\r\nFN:A\r\n"),
                                {"A", "-", "+1-555-0100"}},
                      EntryCase{"ATextValueKeepsItAll",
                                card4("TEL;VALUE=text:tel:+1-555-0100;ext=7\r\nFN:A\r\n"),
                                {"A", "-", "tel:+1-555-0100;ext=7"}},
                      EntryCase{"ANumberThatIsNoUriIsKeptAsWritten",
                                card3("TEL:+1 555 0100;ext=7\r\nFN:A\r\n"),
                                {"A", "-", "+1 555 0100;ext=7"}}),
    testName);

// What a file holds that the book cannot keep, and the fields it changes to fit the book.
struct LostCase {
    const char* name;
    // May hold several cards or rows; the expected figures are totals over all of them.
    std::string bytes;
    // Filled in the order emails, numbers, photos, addresses. The number that becomes the
    // contact's mobile is not counted: three filled TEL lines in one card count as 2.
    NotKept notKept;
    // Counts fields, not contacts: a row with neither last name nor phone adds 2.
    std::size_t missingFields;
};

// Needed beside the other overload because GoogleTest looks one up for each parameter type; it
// likewise prints the name instead of raw bytes.
void PrintTo(const LostCase& c, std::ostream* os) {
    *os << c.name;
}

// A fixture of its own, because a fixture is tied to one parameter type and these cases carry
// tallies instead of a contact.
class WhatIsNotKept : public ::testing::TestWithParam<LostCase> {};

// Looks only at the tallies, so a file may mix in groups, nested cards and entries that give no
// contact, which the single-contact check would reject.
TEST_P(WhatIsNotKept, IsCounted) {
    const LostCase& c = GetParam();
    const auto read = readAll(c.bytes);
    // Compares the four counts as one value, so a photo miscounted as an address fails even though
    // the sum is right.
    EXPECT_EQ(read.report.notKept, c.notKept);
    EXPECT_EQ(read.report.missingFields, c.missingFields);
}

// Empty values count for nothing, and neither does an address with only a label. In the Google
// file Ann has emails a, b and c, so 3; numbers 1, 2 and 3 less the one kept, so 2; and one
// address, though it fills several columns. Her missing last name and Bo's missing last name and
// phone make 3 missing fields. In the Outlook and Thunderbird file addresses are told apart by
// column prefix: Ann's Home is one, and Bo's Business, Other and Work are three, so 4. A base64
// photo over several lines is one photo.
INSTANTIATE_TEST_SUITE_P(
    Files, WhatIsNotKept,
    ::testing::Values(
        LostCase{"ACardsEmailsNumbersPhotoAndAddress",
                 card3("N:Lee;Ann;;;\r\nEMAIL;TYPE=HOME:ann@example.com\r\n"
                       "item1.EMAIL:ann@example.org\r\nEMAIL:\r\nTEL;TYPE=CELL:1\r\nTEL:2\r\n"
                       "TEL;TYPE=FAX:3\r\nTEL:\r\nPHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQ\r\n"
                       "ADR;TYPE=HOME:;;1 Main St;Springfield;;12345;\r\nADR:;;;;;;\r\n"),
                 {2, 2, 1, 1},
                 0},
        LostCase{"NothingOfGroupNestedOrUnusableCards",
                 card3("KIND:group\r\nFN:Team\r\nEMAIL:team@example.com\r\n") +
                     card("2.1",
                          "N:Boss;Carl;;;\r\nAGENT:\r\nBEGIN:VCARD\r\nN:Aide;Dee;;;\r\n"
                          "EMAIL:dee@example.com\r\nTEL:9\r\nEND:VCARD\r\nTEL;CELL:1\r\n") +
                     card3("EMAIL:nobody@example.com\r\nPHOTO:http://example.com/a.jpg\r\n"),
                 {0, 0, 0, 0},
                 0},
        LostCase{"TwoOnePhotoInBase64OverLines",
                 card("2.1",
                      "N:Lee;Ann;;;\r\nPHOTO;ENCODING=BASE64;TYPE=JPEG:/9j/4AAQSkZJRgABAQAAAQAB\r\n"
                      "AAD/2wBDAAgGBgcGBQgHBwcJCQgKDBQNDAsLDBkS\r\n\r\nTEL;CELL:1\r\n"),
                 {0, 0, 1, 0},
                 0},
        LostCase{"GooglesListsOfValuesAndAnAddressOverColumns",
                 "First Name,Photo,E-mail 1 - Label,E-mail 1 - Value,E-mail 2 - Value,"
                 "Phone 1 - Label,Phone 1 - Value,Phone 2 - Label,Phone 2 - Value,"
                 "Address 1 - Label,Address 1 - Formatted,Address 1 - Street,Address 1 - City,"
                 "Address 2 - Label,Address 2 - City\r\n"
                 "Ann,https://example.com/p.jpg,* Home,a@example.com ::: b@example.com,"
                 "c@example.com,Mobile,1 ::: 2,Work,3,Home,\"1 Main St\nSpringfield\","
                 "1 Main St,Springfield,Work,\r\n"
                 "Bo,,,,,,,,,Home,,,,,\r\n",
                 {3, 2, 1, 1},
                 3},
        LostCase{"OutlooksAndThunderbirdsColumns",
                 "First Name,Last Name,E-mail Address,E-mail 2 Address,Home Phone,Mobile Phone,"
                 "Business Fax,Home Street,Home City,Business Street,Other City,Work ZipCode,"
                 "Primary Email,Secondary Email\r\n"
                 "Ann,Lee,a@example.com,,1,2,3,1 Main St,Springfield,,,,,\r\n"
                 "Bo,Ng,,,,4,,,,5 High St,Leeds,LS1,b@example.com,c@example.com\r\n",
                 {3, 2, 0, 4},
                 0}),
    [](const ::testing::TestParamInfo<LostCase>& p) { return std::string(p.param.name); });

}  // namespace
