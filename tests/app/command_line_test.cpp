/*
 * Checks how readCommandLine turns a list of arguments, the program's name not among them, into a
 * ProgramRequest. Accepted lines must leave usageError empty and fill the fields their command
 * uses; refused ones must explain themselves in usageError and hand back Request::Book with no
 * directories. Most groups are value-parameterised, so a case there is a googletest test of its
 * own, while the charset and sync groups loop over a local table inside one test. The cases share
 * no state and may run in any order.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One accepted line for the commands that take at most a single text, with the fields it must
// give.
struct Reading {
    std::vector<std::string> arguments;
    Request request;
    // The value of each -C in the order typed: "-C a -C b" gives a, then b, not the last one
    // alone.
    std::vector<std::string> directories;
    // The operand of find or lookup, and empty for the other requests. An empty TEXT is accepted
    // as well, so the request, not this field, tells whether one was given.
    std::string text;
};

// googletest finds this overload through the type's namespace and uses it to show the parameter;
// without it the struct would appear as raw bytes. The quotes keep empty arguments and blanks
// visible: {"find", ""} prints as 'find' ''.
void PrintTo(const Reading& reading, std::ostream* out) {
    for (const std::string& argument : reading.arguments) {
        *out << "'" << argument << "' ";
    }
}

class ReadCommandLine : public ::testing::TestWithParam<Reading> {};

// The checks are EXPECT, not ASSERT, so one mismatch still lets the other fields be compared.
// usageError comes first because its text explains the mismatches that follow when a line is
// wrongly refused.
TEST_P(ReadCommandLine, GivesTheRequestItsDirectoriesAndItsText) {
    const Reading& expected = GetParam();
    const ProgramRequest read = readCommandLine(expected.arguments);
    EXPECT_EQ(read.usageError, "");
    EXPECT_EQ(read.request, expected.request);
    EXPECT_EQ(read.directories, expected.directories);
    EXPECT_EQ(read.text, expected.text);
}

// The first "--" ends the options and is dropped, and what follows is taken literally: "find --
// -an" searches for "-an", and "find -- --" for "--". A lone "-" needs no such help. -C stands
// before the command.
INSTANTIATE_TEST_SUITE_P(
    Accepted, ReadCommandLine,
    ::testing::Values(
        Reading{{}, Request::Book, {}, ""}, Reading{{"-C", "/tmp"}, Request::Book, {"/tmp"}, ""},
        Reading{{"-C", "a", "-C", "b"}, Request::Book, {"a", "b"}, ""},
        Reading{{"-h"}, Request::Help, {}, ""}, Reading{{"--help"}, Request::Help, {}, ""},
        Reading{{"-V"}, Request::Version, {}, ""}, Reading{{"--version"}, Request::Version, {}, ""},
        Reading{{"-C", "x", "--help"}, Request::Help, {"x"}, ""},
        Reading{{"find", "an"}, Request::Find, {}, "an"},
        // TEXT is any bytes: blanks, a "|", letters above 127, and "-" alone.
        Reading{{"find", "Mary Ann"}, Request::Find, {}, "Mary Ann"},
        Reading{{"find", "a|b"}, Request::Find, {}, "a|b"},
        Reading{{"find", "Zo\xc3\xab"}, Request::Find, {}, "Zo\xc3\xab"},
        Reading{{"find", "-"}, Request::Find, {}, "-"},
        Reading{{"find", ""}, Request::Find, {}, ""},
        Reading{{"find", "--", "-an"}, Request::Find, {}, "-an"},
        Reading{{"find", "--", "--"}, Request::Find, {}, "--"},
        Reading{{"-C", "d i r", "find", "an"}, Request::Find, {"d i r"}, "an"},
        Reading{{"lookup", "+44 20 7946 0958"}, Request::Lookup, {}, "+44 20 7946 0958"},
        Reading{{"lookup", "(555) 010-1"}, Request::Lookup, {}, "(555) 010-1"},
        Reading{{"list"}, Request::List, {}, ""},
        Reading{{"-C", "here", "list"}, Request::List, {"here"}, ""}));

// A line that must be refused, with the words that show it was refused for the right reason.
struct Refused {
    std::vector<std::string> arguments;
    // Must not be empty: an empty string is found in any message, even an empty one, so the case
    // would pass on an accepted line.
    std::string why;  // a part of the message
};

void PrintTo(const Refused& refused, std::ostream* out) {
    for (const std::string& argument : refused.arguments) {
        *out << "'" << argument << "' ";
    }
}

class RefusedCommandLine : public ::testing::TestWithParam<Refused> {};

// Both parts matter: the message has to name the cause, and the result has to look as if nothing
// had been typed.
TEST_P(RefusedCommandLine, IsAUsageErrorThatSaysWhy) {
    const ProgramRequest read = readCommandLine(GetParam().arguments);
    // Searches for a part, so the rest of the wording can change freely. The whole message is
    // streamed out to show what was said instead.
    EXPECT_NE(read.usageError.find(GetParam().why), std::string::npos) << read.usageError;
    // Whatever else was read, nothing of it is acted on.
    EXPECT_EQ(read.request, Request::Book);
    // This bites in cases such as "-C d lst", where a directory has already been read when the
    // unknown command turns up.
    EXPECT_TRUE(read.directories.empty());
}

// Several cases differ from an accepted line by one detail. Commands and formats are
// case-sensitive (FIND, VCARD). Help and version must come last, so "-C x --help" is accepted but
// "-V -C x" is not. After "--" an option is an operand: "lookup -- --region FR 555" has three
// operands and fails on their count, while "lookup -- --" has one and fails for not being a phone
// number. "-" still means standard input after "--", so "import - -- -" gives it twice.
INSTANTIATE_TEST_SUITE_P(
    Wrong, RefusedCommandLine,
    ::testing::Values(
        Refused{{"fnd", "an"}, "unknown command 'fnd'"}, Refused{{"Contacts.txt"}, "unknown"},
        Refused{{"FIND", "an"}, "unknown command"}, Refused{{""}, "unknown command ''"},
        Refused{{"-"}, "unknown command '-'"}, Refused{{"import"}, "one FILE or more"},
        Refused{{"import", "--dry-run"}, "one FILE or more"},
        Refused{{"sync", "a", "b"}, "one VDIR at most"},
        Refused{{"sync", "--dry"}, "sync: unknown option '--dry'"},
        Refused{{"sync", ""}, "VDIR may not be empty"},
        Refused{{"import", "-n", "x.vcf"}, "unknown option '-n'"},
        Refused{{"import", "-", "a.vcf", "-"}, "- (standard input) may be given once"},
        Refused{{"import", "-", "--", "-"}, "- (standard input) may be given once"},
        Refused{{"import", "x.vcf", "--charset"}, "--charset needs the NAME of a character set"},
        Refused{{"import", "--charset=", "x.vcf"}, "--charset needs the NAME"},
        Refused{{"import", "--charset", "no-such-set", "x.vcf"},
                "unknown character set 'no-such-set'"},
        Refused{{"import", "--charset=klingon-1", "x.vcf"}, "unknown character set 'klingon-1'"},
        Refused{{"export", "x.vcf"}, "takes no FILE"},
        Refused{{"export", "--format"}, "needs vcard, vcard4 or csv"},
        Refused{{"export", "--format", "ldif"}, "unknown format 'ldif'"},
        Refused{{"export", "--format=VCARD"}, "unknown format 'VCARD'"},
        Refused{{"export", "--output"}, "needs a FILE"},
        Refused{{"export", "--output="}, "needs a FILE"},
        Refused{{"export", "--dry-run"}, "unknown option"},
        Refused{{"--verbose"}, "unknown option '--verbose'"}, Refused{{"-x"}, "unknown option"},
        Refused{{"-C"}, "-C needs a directory"},
        Refused{{"-C", "here", "-C"}, "-C needs a directory"},
        Refused{{"--help", "find"}, "takes nothing after it"},
        Refused{{"-V", "-C", "x"}, "takes nothing after it"}, Refused{{"find"}, "one TEXT"},
        Refused{{"find", "a", "b"}, "one TEXT"}, Refused{{"find", "-i", "an"}, "unknown option"},
        Refused{{"find", "an", "--help"}, "unknown option '--help'"},
        Refused{{"find", "--"}, "one TEXT"}, Refused{{"lookup"}, "one NUMBER"},
        Refused{{"lookup", "1", "2"}, "one NUMBER"},
        Refused{{"lookup", "--", "--"}, "is no phone number"},
        Refused{{"lookup", "+"}, "is no phone number"},
        Refused{{"lookup", "00"}, "is no phone number"},
        Refused{{"lookup", "555-CALL"}, "is no phone number"},
        Refused{{"lookup", "555 ext"}, "is no phone number"},
        Refused{{"lookup", "--region"}, "--region needs a region code"},
        Refused{{"lookup", "--region=", "555"}, "--region needs a region code"},
        Refused{{"lookup", "-r", "FR", "555"}, "unknown option '-r'"},
        Refused{{"lookup", "--region", "FR"}, "one NUMBER"},
        Refused{{"lookup", "--", "--region", "FR", "555"}, "one NUMBER"},
        Refused{{"import", "--region", "", "x.vcf"}, "import: --region needs a region code"},
        Refused{{"import", "x.vcf", "--region"}, "import: --region needs a region code"},
        Refused{{"find", "--region", "FR", "an"}, "unknown option '--region'"},
        Refused{{"list", "all"}, "takes no arguments"}, Refused{{"list", "-a"}, "unknown option"},
        Refused{{"-C", "d", "lst"}, "unknown command"}));

// One accepted import or export line. Both commands share this type, so a case also states the
// values expected of the fields its command does not use.
struct ExchangeReading {
    std::vector<std::string> arguments;
    Request request;
    // The operands of import in the order typed; empty for export, which refuses any.
    std::vector<std::string> files;
    bool dryRun;
    // Compared for import too, where it must stay at the value export has without --format.
    ExportFormat format;
    // Empty stands for standard output, whether --output was left out or given as "-".
    std::string output;
};

// Same purpose as the overload for Reading: a failing case is shown by its quoted arguments.
void PrintTo(const ExchangeReading& reading, std::ostream* out) {
    for (const std::string& argument : reading.arguments) {
        *out << "'" << argument << "' ";
    }
}

class ReadExchangeCommand : public ::testing::TestWithParam<ExchangeReading> {};

// Since all fields are compared each time, an option that spills into a field it does not own,
// such as --dry-run changing the output, fails here as well.
TEST_P(ReadExchangeCommand, GivesItsFilesAndOptions) {
    const ExchangeReading& expected = GetParam();
    const ProgramRequest read = readCommandLine(expected.arguments);
    EXPECT_EQ(read.usageError, "");
    EXPECT_EQ(read.request, expected.request);
    EXPECT_EQ(read.files, expected.files);
    EXPECT_EQ(read.dryRun, expected.dryRun);
    EXPECT_EQ(read.exportFormat, expected.format);
    EXPECT_EQ(read.outputPath, expected.output);
}

// What the format must be both with no --format and with "--format vcard".
constexpr ExportFormat VCARD3 = ExportFormat::Vcard3;

// The name Accepted can be used again because googletest joins it with the suite's name. An
// option's value may follow as the next argument or after "=", and in the second form it may start
// with a dash: "--output=-x" names the file "-x".
INSTANTIATE_TEST_SUITE_P(
    Accepted, ReadExchangeCommand,
    ::testing::Values(
        ExchangeReading{{"import", "a.vcf"}, Request::Import, {"a.vcf"}, false, VCARD3, ""},
        // "-" is standard input, an option may come after a file, "--" ends the options.
        ExchangeReading{{"import", "-", "b.csv", "--dry-run"},
                        Request::Import,
                        {"-", "b.csv"},
                        true,
                        VCARD3,
                        ""},
        ExchangeReading{
            {"import", "--", "--dry-run"}, Request::Import, {"--dry-run"}, false, VCARD3, ""},
        ExchangeReading{{"export"}, Request::Export, {}, false, VCARD3, ""},
        ExchangeReading{
            {"export", "--format", "vcard4"}, Request::Export, {}, false, ExportFormat::Vcard4, ""},
        ExchangeReading{{"export", "--format=csv", "--output", "out file.csv"},
                        Request::Export,
                        {},
                        false,
                        ExportFormat::Csv,
                        "out file.csv"},
        ExchangeReading{{"export", "--output=-x", "--format", "vcard"},
                        Request::Export,
                        {},
                        false,
                        VCARD3,
                        "-x"},
        // "-" is standard output, as with no --output; "./-" a file of that name.
        ExchangeReading{{"export", "--output", "-"}, Request::Export, {}, false, VCARD3, ""},
        ExchangeReading{{"export", "--output=-"}, Request::Export, {}, false, VCARD3, ""},
        ExchangeReading{{"export", "--output", "./-"}, Request::Export, {}, false, VCARD3, "./-"}));

// The set a file that is not UTF-8 is read in: given before or after the files, in either
// form, in the case the user wrote it (the report names it so).
TEST(ImportCharset, IsTakenAsGiven) {
    // charset holds the name exactly as typed, and is empty when the option was not given.
    struct Case {
        std::vector<std::string> arguments;
        std::string charset;
        std::vector<std::string> files;
    };
    // When --charset comes twice the later one wins: CP1252, then shift_jis, gives shift_jis.
    // After "--" the word --charset is a file name, so it leaves koi8-r in place.
    const Case cases[] = {
        {{"import", "a.csv"}, "", {"a.csv"}},
        {{"import", "--charset", "windows-1250", "a.csv"}, "windows-1250", {"a.csv"}},
        {{"import", "a.csv", "--charset=ISO-8859-2", "b.vcf"}, "ISO-8859-2", {"a.csv", "b.vcf"}},
        {{"import", "--charset", "koi8-r", "--", "--charset"}, "koi8-r", {"--charset"}},
        {{"import", "--charset", "CP1252", "--charset", "shift_jis", "-"}, "shift_jis", {"-"}},
    };
    for (const Case& c : cases) {
        const ProgramRequest read = readCommandLine(c.arguments);
        // Reads the second argument, so a case added to the table needs at least two.
        EXPECT_EQ(read.usageError, "") << c.arguments[1];
        EXPECT_EQ(read.request, Request::Import);
        EXPECT_EQ(read.charset, c.charset);
        EXPECT_EQ(read.files, c.files);
    }
}

// --region CC on lookup and import, before or after the operands, kept as given.
struct RegionReading {
    std::vector<std::string> arguments;
    Request request;
    // Kept in the case typed, "fr" as "fr", and empty when the option was not given.
    std::string region;
    // Filled by lookup only; an import case expects it empty.
    std::string text;
    // Filled by import only; a lookup case expects it empty.
    std::vector<std::string> files;
};

void PrintTo(const RegionReading& reading, std::ostream* out) {
    for (const std::string& argument : reading.arguments) {
        *out << "'" << argument << "' ";
    }
}

class ReadRegionOption : public ::testing::TestWithParam<RegionReading> {};

// Comparing text and files in each case shows that an operand lands in the field of its own
// command and that the region's value is not mistaken for an operand.
TEST_P(ReadRegionOption, GivesTheRegionAsGivenBesideTheOperands) {
    const RegionReading& expected = GetParam();
    const ProgramRequest read = readCommandLine(expected.arguments);
    EXPECT_EQ(read.usageError, "");
    EXPECT_EQ(read.request, expected.request);
    EXPECT_EQ(read.region, expected.region);
    EXPECT_EQ(read.text, expected.text);
    EXPECT_EQ(read.files, expected.files);
}

// The last --region wins: IT, then FR, gives FR. After "--" both "--region" and "DE" are files and
// the region stays empty. ZZ is accepted here, and a number keeps its blanks and its "ext." as
// typed.
INSTANTIATE_TEST_SUITE_P(
    Accepted, ReadRegionOption,
    ::testing::Values(
        RegionReading{{"lookup", "06 12 34 56 78"}, Request::Lookup, "", "06 12 34 56 78", {}},
        RegionReading{{"lookup", "--region", "FR", "0612"}, Request::Lookup, "FR", "0612", {}},
        RegionReading{{"lookup", "0612", "--region=fr"}, Request::Lookup, "fr", "0612", {}},
        RegionReading{
            {"lookup", "--region", "IT", "--region", "FR", "1"}, Request::Lookup, "FR", "1", {}},
        RegionReading{
            {"lookup", "--region", "ZZ", "--", "+1 5"}, Request::Lookup, "ZZ", "+1 5", {}},
        RegionReading{{"lookup", "555 0101 ext. 12"}, Request::Lookup, "", "555 0101 ext. 12", {}},
        RegionReading{
            {"import", "--region", "DE", "a.vcf", "-"}, Request::Import, "DE", "", {"a.vcf", "-"}},
        RegionReading{
            {"import", "a.vcf", "--dry-run", "--region=de"}, Request::Import, "de", "", {"a.vcf"}},
        RegionReading{
            {"import", "--", "--region", "DE"}, Request::Import, "", "", {"--region", "DE"}}));

// One accepted sync line with its folder and its three switches.
struct SyncReading {
    std::vector<std::string> arguments;
    // Empty means no VDIR was given; it cannot be one typed as empty, since that is refused.
    std::string folder;
    // A case sets at most one of these, so a switch read into the wrong field fails two checks:
    // the one it missed and the one it hit.
    bool dryRun, unlink, forceDelete;
};

TEST(ReadSyncCommand, GivesItsFolderAndOptions) {
    // Options are taken before or after the folder, or with no folder at all. In the last case
    // "--" makes "--unlink" the folder, so the switch must stay off.
    const SyncReading cases[] = {
        {{"sync"}, "", false, false, false},
        {{"sync", "vdir"}, "vdir", false, false, false},
        {{"sync", "--dry-run", "v"}, "v", true, false, false},
        {{"sync", "v", "--unlink"}, "v", false, true, false},
        {{"sync", "--force-delete"}, "", false, false, true},
        {{"sync", "--", "--unlink"}, "--unlink", false, false, false},
    };
    for (const SyncReading& c : cases) {
        const ProgramRequest read = readCommandLine(c.arguments);
        // The last argument is streamed to help tell which row failed, as the rows share one test.
        // It needs a list that is not empty, which the leading "sync" ensures.
        EXPECT_EQ(read.usageError, "") << c.arguments.back();
        EXPECT_EQ(read.request, Request::Sync) << c.arguments.back();
        EXPECT_EQ(read.folder, c.folder) << c.arguments.back();
        EXPECT_EQ(read.dryRun, c.dryRun) << c.arguments.back();
        EXPECT_EQ(read.unlink, c.unlink) << c.arguments.back();
        EXPECT_EQ(read.forceDelete, c.forceDelete) << c.arguments.back();
    }
}

}  // namespace
