// What import makes of the files phones, Google, Outlook and Thunderbird write: the
// contacts, with names from display names and organisations and the mobile chosen among
// the numbers, and the whole report it prints, what the book cannot keep told. The files
// are written here from the formats' documents.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "contact_book_fixture.h"
#include "program_runs.h"
#include "temp_dir.h"

namespace e2e {
namespace {

// Runs the program's import on files laid out the way phones and mail programs export them, and
// checks the exact report and the contacts that result. A table holds the input bytes together
// with the expected outcome, and one parameterized test takes a row at a time. The data goes from
// the row into a file in a temporary directory, through one import, then through a list in a
// second process, so the contacts are read back from what was stored. A second import of the same
// file must come after that, because its expected report rests on the book the first one filled. A
// separate test covers standard input named twice.
struct ExportedFile {
    // Text for people: it labels the row in test output and plays no part in the run.
    const char* what;
    // Used three times, and the uses must agree: the file written to the temporary directory, the
    // argument of import, and the prefix of the expected report lines.
    const char* name;
    // Written to the file as it stands, so the line ends are spelled out as \r\n; the bare \n
    // inside a quoted Google address is part of that field, not the end of a record.
    std::string bytes;
    // The test sorts the program's lines but not this list, so a row must be written in byte order
    // already: "Globex" before "Gus" because l comes before u. A field the file does not give
    // stands here as "-".
    std::vector<std::string> contacts;  // first TAB last TAB mobile, sorted
    // Standard error after "contactbook: NAME: " on each line, for an import into an empty
    // book and for the same file imported again.
    std::vector<std::string> report;
    // Kept apart from the first report because some lines return and others do not. Importing
    // four.vcf again still tells of the skipped group, but the lines on changed fields and on
    // things not kept are gone, since no contact was added.
    std::vector<std::string> reportAgain;
};

// GoogleTest finds this overload through the namespace of its argument, so it has to stay beside
// the struct. Without it a failing row would be printed as raw bytes instead of its description.
void PrintTo(const ExportedFile& file, std::ostream* out) {
    *out << file.what;
}

// The common end of the report line that counts what was left out. It is a plain pointer, so the
// rows wrap the text before it in std::string; two C strings cannot be joined with +.
const char* const NOT_KEPT = " not kept: the book keeps a name and one number";

// The counts in a report have to match the bytes above them. In google-old.csv Eve's mobile cell
// holds two numbers joined by ":::"; 555-0402 is kept, which leaves 555-0403 and her work number,
// and with Jane's home number and Initech's pager that makes 4 further numbers. "Jane Roe" is
// split into two names, so Initech's last name is the 1 missing field. When adding text after a
// hex escape, break the literal if the next character is a hex digit, as in "\x9f" "e 1", or the
// escape swallows it.
const ExportedFile FILES[] = {
    {"company cards of vCard 2.1, one in quoted-printable",
     "company21.vcf",
     "BEGIN:VCARD\r\nVERSION:2.1\r\nN:;;;;\r\nORG:Globex Corporation;Sales\r\n"
     "TEL;WORK;VOICE:+1 555 0190\r\nTEL;WORK;FAX:+1 555 0191\r\n"
     "EMAIL;INTERNET:sales@globex.example\r\n"
     "ADR;WORK:;;1 Globex Way;Springfield;OR;97403;USA\r\nEND:VCARD\r\n"
     "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:;;;;\r\n"
     "ORG;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:M=C3=BCller Bau GmbH\r\n"
     "TEL;CELL:+49 170 5550123\r\nEND:VCARD\r\n",
     {"Globex Corporation\t-\t+1 555 0190", "M\xc3\xbcller Bau GmbH\t-\t+49 170 5550123"},
     {"2 added, 0 already there, 0 unusable",
      "changed to fit the book: 2 missing fields stored as \"-\"",
      std::string("1 e-mail address, 1 further number, 1 postal address") + NOT_KEPT},
     {"0 added, 2 already there, 0 unusable"}},
    {"an iPhone's 3.0: a company shown as one, a mobile by its label",
     "iphone.vcf",
     "BEGIN:VCARD\r\nVERSION:3.0\r\nPRODID:-//Apple Inc.//iPhone OS 17.2//EN\r\nN:;;;;\r\n"
     "FN:Acme Plumbing\r\nORG:Acme Plumbing;\r\nitem1.TEL;type=pref:+1 555 0142\r\n"
     "item1.X-ABLabel:_$!<Main>!$_\r\nTEL;type=WORK;type=FAX:+1 555 0143\r\n"
     "item2.URL;type=pref:https://acme.example\r\nX-ABShowAs:COMPANY\r\nEND:VCARD\r\n"
     "BEGIN:VCARD\r\nVERSION:3.0\r\nPRODID:-//Apple Inc.//iPhone OS 17.2//EN\r\n"
     "N:Lee;Ann;;;\r\nFN:Ann Lee\r\nTEL;type=HOME;type=VOICE;type=pref:020 7946 0000\r\n"
     "item1.TEL:07700 900123\r\nitem1.X-ABLabel:_$!<Mobile>!$_\r\n"
     "item2.EMAIL;type=INTERNET;type=pref:ann@example.com\r\n"
     "PHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQSkZJRgABAQAAAQABAAD/\r\nEND:VCARD\r\n",
     {"Acme Plumbing\t-\t+1 555 0142", "Ann\tLee\t07700 900123"},
     {"2 added, 0 already there, 0 unusable",
      "changed to fit the book: 1 missing field stored as \"-\"",
      std::string("1 e-mail address, 2 further numbers, 1 photo") + NOT_KEPT},
     {"0 added, 2 already there, 0 unusable"}},
    {"4.0: an organisation's card, a group, PREF=1 among mobiles, tel: URIs",
     "four.vcf",
     "BEGIN:VCARD\r\nVERSION:4.0\r\nKIND:org\r\nFN:ABC Marketing\r\n"
     "ORG:ABC\\, Inc.;North American Division;Marketing\r\n"
     "TEL;VALUE=uri;TYPE=\"work,voice\";PREF=1:tel:+1-418-656-9254;ext=102\r\n"
     "TEL;VALUE=uri;TYPE=fax:tel:+1-418-656-9255\r\n"
     "EMAIL;TYPE=work:marketing@abc.example\r\nEND:VCARD\r\n"
     "BEGIN:VCARD\r\nVERSION:4.0\r\nKIND:group\r\nFN:The Doe family\r\n"
     "MEMBER:urn:uuid:03a0e51f-d1aa-4385-8a53-e29025acd8af\r\nEND:VCARD\r\n"
     "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Jane Doe\r\nN:Doe;Jane;;;\r\n"
     "TEL;VALUE=uri;TYPE=\"voice,home\":tel:+1-555-555-0100\r\n"
     "TEL;VALUE=uri;TYPE=cell;PREF=2:tel:+1-555-555-0101\r\n"
     "TEL;VALUE=uri;TYPE=\"cell,text\";PREF=1:tel:+1-555-555-0102\r\n"
     "ADR;TYPE=home:;;123 Main Street;Any Town;CA;91921-1234;U.S.A.\r\nEND:VCARD\r\n",
     {"ABC Marketing\t-\t+1-418-656-9254 ext. 102", "Jane\tDoe\t+1-555-555-0102"},
     {"2 added, 0 already there, 0 unusable", "1 group or nested card skipped",
      "changed to fit the book: 1 missing field stored as \"-\"",
      std::string("1 e-mail address, 3 further numbers, 1 postal address") + NOT_KEPT},
     {"0 added, 2 already there, 0 unusable", "1 group or nested card skipped"}},
    {"Google's CSV: an organisation, a File As, a fax before a home number",
     "google.csv",
     "First Name,Middle Name,Last Name,Phonetic First Name,Phonetic Middle Name,Phonetic Last "
     "Name,Name Prefix,Name Suffix,Nickname,File As,Organization Name,Organization "
     "Title,Organization Department,Birthday,Notes,Photo,Labels,E-mail 1 - Label,E-mail 1 - "
     "Value,Phone 1 - Label,Phone 1 - Value,Phone 2 - Label,Phone 2 - Value,Address 1 - "
     "Label,Address 1 - Formatted,Address 1 - Street,Address 1 - City,Address 1 - PO "
     "Box,Address 1 - Region,Address 1 - Postal Code,Address 1 - Country,Address 1 - Extended "
     "Address\r\n"
     ",,,,,,,,,,Globex Corporation,,,,,,* myContacts,,,Work,+1 555 0190,Work Fax,+1 555 "
     "0191,,,,,,,,,\r\n"
     ",,,,,,,,,Mum,,,,,,,* myContacts,,,Mobile,+44 7700 900456,,,,,,,,,,,\r\n"
     "Ann,,Lee,,,,,,,,,,,,,https://lh3.googleusercontent.com/contacts/ann,* myContacts,* "
     "Home,ann@example.com ::: ann@example.org,Work Fax,020 7946 0002,Home,020 7946 "
     "0001,Home,\"1 Main Street\nLondon N1 9GU\",1 Main Street,London,,,N1 9GU,,\r\n",
     {"Ann\tLee\t020 7946 0001", "Globex Corporation\t-\t+1 555 0190", "Mum\t-\t+44 7700 900456"},
     {"3 added, 0 already there, 0 unusable",
      "changed to fit the book: 2 missing fields stored as \"-\"",
      std::string("2 e-mail addresses, 2 further numbers, 1 photo, 1 postal address") + NOT_KEPT},
     {"0 added, 3 already there, 0 unusable"}},
    {"Google's older CSV: a Name alone, an organisation, a pager first",
     "google-old.csv",
     "Name,Given Name,Additional Name,Family Name,Yomi Name,Given Name Yomi,Additional Name "
     "Yomi,Family Name Yomi,Name Prefix,Name Suffix,Initials,Nickname,Short Name,Maiden "
     "Name,Birthday,Gender,Location,Billing Information,Directory "
     "Server,Mileage,Occupation,Hobby,Sensitivity,Priority,Subject,Notes,Language,Photo,Group "
     "Membership,E-mail 1 - Type,E-mail 1 - Value,Phone 1 - Type,Phone 1 - Value,Phone 2 - "
     "Type,Phone 2 - Value,Address 1 - Type,Address 1 - Formatted,Address 1 - Street,Address 1 "
     "- City,Address 1 - PO Box,Address 1 - Region,Address 1 - Postal Code,Address 1 - "
     "Country,Address 1 - Extended Address,Organization 1 - Type,Organization 1 - "
     "Name,Organization 1 - Yomi Name,Organization 1 - Title,Organization 1 - "
     "Department,Organization 1 - Symbol,Organization 1 - Location,Organization 1 - Job "
     "Description\r\n"
     "Jane Roe,,,,,,,,,,,,,,,,,,,,,,,,,,,,* My Contacts,,,Home,555-0202,Mobile,555-0201,,,,,,"
     ",,,,,,,,,,,\r\n"
     ",,,,,,,,,,,,,,,,,,,,,,,,,,,,* My Contacts,,,Pager,555-0301,Work,555-0300,,,,,,,,,,Work,"
     "Initech,,,,,,\r\n"
     "Eve Park,Eve,,Park,,,,,,,,,,,,,,,,,,,,,,,,,* My Contacts,* "
     "Work,eve@example.com,Work,555-0401,Mobile,555-0402 ::: 555-0403,,,,,,,,,,,,,,,,,\r\n",
     {"Eve\tPark\t555-0402", "Initech\t-\t555-0300", "Jane\tRoe\t555-0201"},
     {"3 added, 0 already there, 0 unusable",
      "changed to fit the book: 1 missing field stored as \"-\"",
      std::string("1 e-mail address, 4 further numbers") + NOT_KEPT},
     {"0 added, 3 already there, 0 unusable"}},
    {"Outlook's CSV: a company, columns by the alphabet, a pager alone",
     "outlook.csv",
     R"csv("Title","First Name","Middle Name","Last Name","Suffix","Company","Department","Job Title","Business Street","Business Street 2","Business Street 3","Business City","Business State","Business Postal Code","Business Country/Region","Home Street","Home Street 2","Home Street 3","Home City","Home State","Home Postal Code","Home Country/Region","Other Street","Other Street 2","Other Street 3","Other City","Other State","Other Postal Code","Other Country/Region","Assistant's Phone","Business Fax","Business Phone","Business Phone 2","Callback","Car Phone","Company Main Phone","Home Fax","Home Phone","Home Phone 2","ISDN","Mobile Phone","Other Fax","Other Phone","Pager","Primary Phone","Radio Phone","TTY/TDD Phone","Telex","Account","Anniversary","Assistant's Name","Billing Information","Birthday","Business Address PO Box","Categories","Children","Directory Server","E-mail Address","E-mail Type","E-mail Display Name","E-mail 2 Address","E-mail 2 Type","E-mail 2 Display Name","E-mail 3 Address","E-mail 3 Type","E-mail 3 Display Name","Gender","Government ID Number","Hobby","Home Address PO Box","Initials","Internet Free Busy","Keywords","Language","Location","Manager's Name","Mileage","Notes","Office Location","Organizational ID Number","Other Address PO Box","Priority","Private","Profession","Referred By","Sensitivity","Spouse","User 1","User 2","User 3","User 4","Web Page")csv"
     "\r\n"
     R"csv("","","","","","Globex Corporation","","","1 Globex Way","","","Springfield","OR","97403","","","","","","","","","","","","","","","","","+1 555 0191","+1 555 0190","","","","","","","","","","","","","","","","","","","","","","","","","","","","","","","","","","","","","","","","","","","","","","","","","","Normal","False","","","Normal","","","","","","")csv"
     "\r\n"
     R"csv("Dr.","Gus","","Hale","","","","","","","","","","","","","","","","","","","","","","","","","","555-0300","555-0301","","","","","","","555-0303","","","","","","555-0302","","","","","","","","","","","","","","gus@example.com","SMTP","Gus Hale (gus@example.com)","","","","","","","","","","","","","","","","","","","","","","Normal","False","","","Normal","","","","","","")csv"
     "\r\n"
     R"csv("","Ida","","Ito","","","","","","","","","","","","","","","","","","","","","","","","","","","","","","","","","","","","","","","","555-0304","","","","","","","","","","","","","","","","","","","","","","","","","","","","","","","","","","","","","","Normal","False","","","Normal","","","","","","")csv"
     "\r\n",
     {"Globex Corporation\t-\t+1 555 0190", "Gus\tHale\t555-0303", "Ida\tIto\t555-0304"},
     {"3 added, 0 already there, 0 unusable",
      "changed to fit the book: 1 missing field stored as \"-\"",
      std::string("1 e-mail address, 4 further numbers, 1 postal address") + NOT_KEPT},
     {"0 added, 3 already there, 0 unusable"}},
    {"Thunderbird's CSV: a display name, an organisation, a fax after a home number",
     "thunderbird.csv",
     "First Name,Last Name,Display Name,Nickname,Primary Email,Secondary Email,Screen Name,Work "
     "Phone,Home Phone,Fax Number,Pager Number,Mobile Number,Home Address,Home Address 2,Home "
     "City,Home State,Home ZipCode,Home Country,Work Address,Work Address 2,Work City,Work "
     "State,Work ZipCode,Work Country,Job Title,Department,Organization,Web Page 1,Web Page "
     "2,Birth Year,Birth Month,Birth Day,Custom 1,Custom 2,Custom 3,Custom 4,Notes,\r\n"
     ",,Mum,,mum@example.com,,,,,,,+44 7700 900456,,,,,,,,,,,,,,,,,,,,,,,,,,\r\n"
     ",,,,,,,+49 221 1780,,+49 221 1781,,,,,,,,,Parkg\xc3\xbcrtel 24,,K\xc3\xb6ln,,50823,,,,"
     "Stadtwerke K\xc3\xb6ln,,,,,,,,,,,\r\n"
     "Hans,Meier,Hans Meier,,,,,,+49 30 5551,+49 30 5550,,,Hauptstra\xc3\x9f"
     "e 1,,Berlin,,,,,,,,,,,,,,,,,,,,,,,\r\n",
     {"Hans\tMeier\t+49 30 5551", "Mum\t-\t+44 7700 900456",
      "Stadtwerke K\xc3\xb6ln\t-\t+49 221 1780"},
     {"3 added, 0 already there, 0 unusable",
      "changed to fit the book: 2 missing fields stored as \"-\"",
      std::string("1 e-mail address, 2 further numbers, 2 postal addresses") + NOT_KEPT},
     {"0 added, 3 already there, 0 unusable"}},
};

// GoogleTest builds a new fixture for each row, so each file meets its own empty directory and
// book. The "0 already there" of the first import depends on that.
class ImportOfAnExportedFile : public ::testing::TestWithParam<ExportedFile> {
  protected:
    // Each call is a separate process over the same directory, so the book file is all that
    // carries over from one call to the next.
    PipedRun run(const std::vector<std::string>& arguments) {
        return runPipedWith(PROGRAM, dir.path(), arguments, 60s);
    }

    // Builds the whole expected standard error from the short lines of a row, so that a missing,
    // extra or reordered line fails the comparison. For the first row it begins "contactbook:
    // company21.vcf: 2 added, 0 already there, 0 unusable" and a line end.
    std::string reportOf(const std::vector<std::string>& lines) const {
        std::string report;
        for (const std::string& line : lines) {
            // The std::string comes first because the name is a C string, and a literal plus a C
            // string does not compile.
            report += std::string("contactbook: ") + GetParam().name + ": " + line + "\n";
        }
        return report;
    }

    TempDir dir;
};

TEST_P(ImportOfAnExportedFile, GivesItsContactsAndTellsWhatIsNotKept) {
    const ExportedFile& file = GetParam();
    dir.writeFile(file.name, file.bytes);
    const PipedRun first = run({"import", file.name});
    // A run that did not end has no status, and the next line dereferences it, so the test has to
    // stop here instead of going on.
    ASSERT_TRUE(first.status.has_value());
    EXPECT_EQ(*first.status, (proc::ExitStatus{true, 0, 0})) << first.err;
    // Compared before the contacts, so a wrong count shows up with its full text even when the
    // list is wrong as well.
    EXPECT_EQ(first.err, reportOf(file.report));
    const PipedRun listed = run({"list"});
    std::vector<std::string> lines;
    std::istringstream in(listed.out);
    // getline drops the line end, and the \n after the last contact adds no empty entry. A blank
    // line elsewhere in the output would be kept and fail the comparison.
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    // Sorting leaves the order of the list command out of this test. Duplicates stay in, so a
    // contact stored twice still fails.
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, file.contacts);
    // Again: nothing is added, so nothing is changed or lost.
    const PipedRun again = run({"import", file.name});
    // The contacts must be recognised from their stored form, with "-" for a missing name and the
    // one number chosen; otherwise the count of those already there would fall short.
    EXPECT_EQ(again.err, reportOf(file.reportAgain));
}

// No name generator is given, so the tests are numbered by their place in the table; a row put in
// the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Exporters, ImportOfAnExportedFile, ::testing::ValuesIn(FILES));

// Standard input is read once, to its end: given twice it is a usage error, and nothing is
// read or made.
TEST(ImportOfStandardInput, GivenTwiceIsAUsageError) {
    // An own directory, left empty, so that anything found in it at the end was made by the
    // program.
    TempDir dir;
    const PipedRun done = runPipedWith(PROGRAM, dir.path(), {"import", "-", "-"}, 60s);
    ASSERT_TRUE(done.status.has_value());
    // The program must end by itself with 64, the customary exit code for a usage error, which
    // sets this apart from a failed import.
    EXPECT_EQ(*done.status, (proc::ExitStatus{true, 64, 0}));
    // Looks for a part of the message, so the text around it may change without breaking the test.
    EXPECT_NE(done.err.find("- (standard input) may be given once"), std::string::npos) << done.err;
    // The empty list also rules out an empty contacts file: the arguments have to be refused
    // before the book is created.
    EXPECT_EQ(filesIn(dir), std::vector<std::string>{});
}

}  // namespace
}  // namespace e2e
