// Phone numbers through the program, as a caller-ID script and an import meet them:
// lookup and the import's duplicate check, in the region the command line, the
// environment or the locale names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "contact_book_fixture.h"
#include "phone_number_pairs.h"
#include "program_runs.h"

namespace e2e {
namespace {

using phone_pairs::NumberPair;

// Each test gets its own TempDir, which is the working directory of its runs and, through
// programEnvironment, their HOME. Runs within one test share the book there, so what an import
// stores is seen by a later list.
class PhoneNumbersTest : public ::testing::Test {
  protected:
    // The program with `arguments` and the variables `settings` (NAME=VALUE) beside those
    // every run gets.
    proc::Run run(const std::vector<std::string>& arguments,
                  const std::vector<std::string>& settings = {}, const std::string& input = "") {
        proc::Launch launch;
        launch.argv = programCommand(PROGRAM, arguments);
        // withVariables drops a base entry of the same name first, so a LANG given by a case
        // replaces the one set under wine instead of standing beside it.
        launch.environment = withVariables(programEnvironment(dir.path()), settings);
        launch.workDir = dir.path();
        return proc::runToEnd(launch, input, 60s);
    }

    // The lines lookup prints for `number` in a book of one contact with `mobile`, with its
    // status: 0 with the line, or 4 with none.
    std::string lookedUp(const std::string& mobile, const std::vector<std::string>& arguments,
                         const std::vector<std::string>& settings = {}) {
        // The book is written anew on each call, so one test can look numbers up in several books
        // in turn.
        dir.writeFile(CONTACTS_FILE, contactLine(1, "Ann", "Lee", mobile));
        const proc::Run done = run(arguments, settings);
        // A run without an exit code gives a text that equals neither "0:..." nor "4:", so the
        // caller's comparison fails; err then keeps its earlier value.
        if (!done.status.has_value() || !done.status->exited) {
            return "did not end with a status";
        }
        err = done.err;
        // Joining the code and the output lets one comparison check both: a hit gives
        // "0:Ann\tLee\t06 12 34 56 78\n", a miss "4:" with nothing after the colon.
        return std::to_string(done.status->code) + ":" + done.out;
    }

    TempDir dir;
    // Standard error of the latest lookedUp that ended with a status; the next call overwrites it,
    // so check it before calling again.
    std::string err;
};

class NumberPairsLookedUp : public PhoneNumbersTest,
                            public ::testing::WithParamInterface<NumberPair> {};

TEST_P(NumberPairsLookedUp, FindTheOtherExactlyWhenTheyAreTheSameLine) {
    const NumberPair& pair = GetParam();
    // Both directions are tried, each number once stored and once asked, because a match must not
    // depend on which of the two is in the book.
    for (const auto& [stored, asked] : {std::pair{pair.a, pair.b}, std::pair{pair.b, pair.a}}) {
        // The line carries the number as it is stored, not as it was asked.
        const std::string found = "0:Ann\tLee\t" + std::string(stored) + "\n";
        // The "--" ends the options, so an asked number that begins with a dash is not taken for
        // one.
        EXPECT_EQ(lookedUp(stored, {"lookup", "--region", pair.region, "--", asked}),
                  pair.same ? found : "4:")
            << "'" << asked << "' looked up in a book with '" << stored << "'";
        EXPECT_EQ(err, "");
    }
}

INSTANTIATE_TEST_SUITE_P(Regions, NumberPairsLookedUp,
                         ::testing::ValuesIn(phone_pairs::NUMBER_PAIRS));

// Where the region comes from: a French number written nationally is found by its
// international form only when the region is France.
struct RegionSource {
    // Becomes part of the test's name through the generator given to INSTANTIATE_TEST_SUITE_P, so
    // it must be unique in the suite and made of letters and digits.
    const char* name;
    std::vector<std::string> options;  // between "lookup" and the number
    std::vector<std::string> settings;
    // Whether the national number in the book must be found by its +33 form.
    bool french;
    // Compared with the whole of standard error, so additional output fails the case too.
    const char* complaint;  // what standard error holds, or "" for nothing
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RegionSource; without it a failure would show the parameter as raw bytes.
void PrintTo(const RegionSource& source, std::ostream* out) {
    *out << source.name;
}

// In France the leading 0 takes the place of +33, so this is +33 6 12 34 56 78 there and nowhere
// else in these cases.
const std::string FRENCH_MOBILE = "06 12 34 56 78";
const std::string FOUND_IN_FRANCE = "0:Ann\tLee\t06 12 34 56 78\n";

class RegionSources : public PhoneNumbersTest,
                      public ::testing::WithParamInterface<RegionSource> {};

TEST_P(RegionSources, DecideWhatANationalNumberIs) {
    const RegionSource& source = GetParam();
    std::vector<std::string> arguments = {"lookup"};
    arguments.insert(arguments.end(), source.options.begin(), source.options.end());
    arguments.push_back("+33 6 12 34 56 78");
    EXPECT_EQ(lookedUp(FRENCH_MOBILE, arguments, source.settings),
              source.french ? FOUND_IN_FRANCE : "4:");
    EXPECT_EQ(err, source.complaint);
}

// Where sources compete, the one that must lose names the other country, so a wrong order flips
// the result: LC_ALL=fr_FR over LC_TELEPHONE and LANG of Italy must find the number, and
// LC_ALL=it_IT over a French LC_TELEPHONE must not. The unknown regions and ZZ stand beside a
// French LANG: falling back to it would find the number, so "4:" shows that the first source named
// settles the matter. Complaints show the code in capitals, 'xx' as 'XX'.
INSTANTIATE_TEST_SUITE_P(
    Lookup, RegionSources,
    ::testing::Values(
        RegionSource{"OptionBeforeAll",
                     {"--region", "FR"},
                     {"CONTACTBOOK_REGION=IT", "LC_ALL=it_IT.UTF-8"},
                     true,
                     ""},
        RegionSource{"OptionInAnyCase", {"--region=fr"}, {"CONTACTBOOK_REGION=IT"}, true, ""},
        RegionSource{"OptionForAnotherRegion", {"--region", "IT"}, {"LANG=fr_FR"}, false, ""},
        RegionSource{"VariableBeforeTheLocale",
                     {},
                     {"CONTACTBOOK_REGION=fr", "LC_ALL=it_IT.UTF-8"},
                     true,
                     ""},
        RegionSource{"VariableForAnotherRegion",
                     {},
                     {"CONTACTBOOK_REGION=IT", "LANG=fr_FR.UTF-8"},
                     false,
                     ""},
        RegionSource{"AllLocaleCategories",
                     {},
                     {"LC_ALL=fr_FR.UTF-8", "LC_TELEPHONE=it_IT.UTF-8", "LANG=it_IT.UTF-8"},
                     true,
                     ""},
        RegionSource{
            "TheTelephoneCategory", {}, {"LC_TELEPHONE=fr_FR.UTF-8", "LANG=it_IT.UTF-8"}, true, ""},
        RegionSource{"AllCategoriesBeforeTheTelephone",
                     {},
                     {"LC_ALL=it_IT.UTF-8", "LC_TELEPHONE=fr_FR.UTF-8"},
                     false,
                     ""},
        RegionSource{"TheLanguageOfTheLocale", {}, {"LANG=fr_FR.UTF-8@euro"}, true, ""},
        RegionSource{"NoRegionAskedFor", {"--region", "ZZ"}, {"LANG=fr_FR.UTF-8"}, false, ""},
        RegionSource{"UnknownOption",
                     {"--region", "xx"},
                     {"LANG=fr_FR.UTF-8"},
                     false,
                     "contactbook: unknown region 'XX' (from --region) ignored: phone numbers "
                     "are compared without a region\n"},
        RegionSource{"UnknownVariable",
                     {},
                     {"CONTACTBOOK_REGION=France", "LANG=fr_FR.UTF-8"},
                     false,
                     "contactbook: unknown region 'FRANCE' (from CONTACTBOOK_REGION) ignored: "
                     "phone numbers are compared without a region\n"},
        RegionSource{"UnknownTerritoryOfTheLocale",
                     {},
                     {"LC_ALL=xx_QQ.UTF-8", "LANG=fr_FR.UTF-8"},
                     false,
                     "contactbook: unknown region 'QQ' (from LC_ALL) ignored: phone numbers are "
                     "compared without a region\n"}),
    [](const auto& test) { return std::string(test.param.name); });

// Nothing names a region: only numbers written with + or 00 have a country. (On Windows
// the user's location names one; left out under wine.)
TEST_F(PhoneNumbersTest, WithoutAnySettingANationalNumberIsItsDigits) {
    // The digits differ, 33612345678 against 0612345678, and no region relates them.
    EXPECT_EQ(lookedUp(FRENCH_MOBILE, {"lookup", "+33 6 12 34 56 78"}), "4:");
    // Dots and blanks do not count: both sides come down to 0612345678.
    EXPECT_EQ(lookedUp(FRENCH_MOBILE, {"lookup", "06.12.34.56.78"}), FOUND_IN_FRANCE);
    // 00 and + introduce a country code alike, so both sides are 33 612345678 even without a
    // region.
    EXPECT_EQ(lookedUp("+33 6 12 34 56 78", {"lookup", "0033 612345678"}),
              "0:Ann\tLee\t+33 6 12 34 56 78\n");
    EXPECT_EQ(err, "");
}

// One person whose mobile three files write three ways: in Germany one contact, however
// the region is named; without a region the national form is another number.
const std::string JUERGEN_CARDS =
    "BEGIN:VCARD\r\nVERSION:3.0\r\nN:M\xc3\xbcller;J\xc3\xbcrgen;;;\r\n"
    "TEL;TYPE=CELL:+49 170 1234567\r\nEND:VCARD\r\n";
// The same number as on the first card but without blanks, so it is a duplicate in any region.
const std::string JUERGEN_CSV =
    "First Name,Last Name,Mobile Phone\r\nJ\xc3\xbcrgen,M\xc3\xbcller,+491701234567\r\n";
// The national form, which is the same number only where the region is Germany.
const std::string JUERGEN_CARD_4 =
    "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:J\xc3\xbcrgen M\xc3\xbcller\r\n"
    "N:M\xc3\xbcller;J\xc3\xbcrgen;;;\r\nTEL;TYPE=cell:0170 1234567\r\nEND:VCARD\r\n";

struct JuergenImport {
    const char* name;
    std::vector<std::string> options;  // between "import" and the files
    std::vector<std::string> settings;
    // One entry when the three spellings count as one number, two when the national form stays
    // apart.
    std::vector<std::string> mobiles;  // of the book after the import, in its order
};

void PrintTo(const JuergenImport& import, std::ostream* out) {
    *out << import.name;
}

class JuergenImported : public PhoneNumbersTest,
                        public ::testing::WithParamInterface<JuergenImport> {};

TEST_P(JuergenImported, ComesInOnceWhereTheRegionMakesTheThreeOneNumber) {
    const JuergenImport& import = GetParam();
    dir.writeFile("phone.vcf", JUERGEN_CARDS);
    dir.writeFile("google.csv", JUERGEN_CSV);
    std::vector<std::string> arguments = {"import"};
    arguments.insert(arguments.end(), import.options.begin(), import.options.end());
    // The order decides which spelling is kept: phone.vcf comes first, so "+49 170 1234567" enters
    // the book and the CSV's "+491701234567" is already there. The "-" reads the third card from
    // standard input.
    arguments.insert(arguments.end(), {"phone.vcf", "google.csv", "-"});
    // No book is written beforehand, so whatever list shows afterwards came from this import.
    const proc::Run done = run(arguments, import.settings, JUERGEN_CARD_4);
    ASSERT_TRUE(done.status.has_value());
    EXPECT_EQ(*done.status, (proc::ExitStatus{true, 0, 0})) << done.err;
    std::string expected;
    for (const std::string& mobile : import.mobiles) {
        expected += "J\xc3\xbcrgen\tM\xc3\xbcller\t" + mobile + "\n";
    }
    // list runs without the case's options and settings; the mobiles are expected just as they
    // were written in the imported files.
    const proc::Run listed = run({"list"});
    ASSERT_TRUE(listed.status.has_value());
    EXPECT_EQ(listed.out, expected);
    // Imported again, in the same region, nothing comes in.
    const proc::Run again = run(arguments, import.settings, JUERGEN_CARD_4);
    // The listing after it must equal the first one exactly, so a contact added or changed by the
    // second import would show.
    ASSERT_TRUE(again.status.has_value());
    EXPECT_EQ(run({"list"}).out, expected);
    EXPECT_NE(again.err.find("phone.vcf: 0 added, 1 already there"), std::string::npos)
        << again.err;
}

// The German cases name the region by option, variable and locale in turn and must all end with
// one contact; the other two keep 0170 1234567 as a second one.
INSTANTIATE_TEST_SUITE_P(
    Regions, JuergenImported,
    ::testing::Values(
        JuergenImport{"OptionDE", {"--region", "DE"}, {}, {"+49 170 1234567"}},
        JuergenImport{"VariableDE", {}, {"CONTACTBOOK_REGION=DE"}, {"+49 170 1234567"}},
        JuergenImport{"LocaleDE", {}, {"LANG=de_DE.UTF-8"}, {"+49 170 1234567"}},
        JuergenImport{"NoRegion", {"--region", "ZZ"}, {}, {"+49 170 1234567", "0170 1234567"}},
        // In Austria the national number is Austrian.
        JuergenImport{"OptionAT", {"--region=at"}, {}, {"+49 170 1234567", "0170 1234567"}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(PhoneNumbersTest, ImportNamesAnUnknownRegionAndComparesWithoutOne) {
    dir.writeFile("google.csv", JUERGEN_CSV);
    // The German LANG would make both numbers one contact, so the two lines expected below show
    // that an unknown --region is not replaced by the locale.
    const proc::Run done =
        run({"import", "--region", "EU", "google.csv", "-"}, {"LANG=de_DE.UTF-8"}, JUERGEN_CARD_4);
    ASSERT_TRUE(done.status.has_value());
    // An unknown region is only a warning: the import goes through and ends with 0.
    EXPECT_EQ(*done.status, (proc::ExitStatus{true, 0, 0}));
    // Searched for rather than compared whole, because import also reports its counts for each
    // file on standard error.
    EXPECT_NE(done.err.find("contactbook: unknown region 'EU' (from --region) ignored: phone "
                            "numbers are compared without a region\n"),
              std::string::npos)
        << done.err;
    EXPECT_EQ(run({"list"}).out,
              "J\xc3\xbcrgen\tM\xc3\xbcller\t+491701234567\n"
              "J\xc3\xbcrgen\tM\xc3\xbcller\t0170 1234567\n");
}

// The option's own mistakes are usage errors, before anything is read.
TEST_F(PhoneNumbersTest, ARegionOptionWithoutACodeIsAUsageError) {
    // The code is missing at the end of the line, empty after "=", or an empty word of its own,
    // before or after the file. No x.vcf is created, so a complaint about the option rather than
    // the file shows that the arguments are checked first.
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{"lookup", "--region"},
                                               {"lookup", "--region=", "5550101"},
                                               {"import", "--region", "", "x.vcf"},
                                               {"import", "x.vcf", "--region"}}) {
        const proc::Run done = run(arguments);
        ASSERT_TRUE(done.status.has_value());
        EXPECT_EQ(*done.status, (proc::ExitStatus{true, 64, 0})) << arguments.back();
        EXPECT_NE(done.err.find("--region needs a region code"), std::string::npos) << done.err;
    }
}

}  // namespace
}  // namespace e2e
