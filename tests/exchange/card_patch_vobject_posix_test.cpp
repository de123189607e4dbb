// Python's vobject, as other programs read cards, reads the cards the patcher writes: the
// patched lines and those kept around them, of every version, and the new cards.
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "card_patch_fixtures.h"
#include "child_process.h"
#include "exchange/card_patch.h"
#include "exchange_test_values.h"
#include "required_tests.h"

#ifndef VOBJECT_READS_SCRIPT
#error "VOBJECT_READS_SCRIPT must be defined by the build"
#endif

namespace {

using namespace card_fixtures;

// Debian's python3-vobject is a module of the system's Python, not of another python3 in
// PATH.
constexpr const char* SYSTEM_PYTHON = "/usr/bin/python3";

proc::Run runPython(const std::vector<std::string>& arguments, std::string_view input) {
    proc::Launch launch;
    launch.argv = {SYSTEM_PYTHON};
    launch.argv.insert(launch.argv.end(), arguments.begin(), arguments.end());
    return proc::runToEnd(launch, input, std::chrono::seconds(60));
}

// The 2.1 card without its NOTE: vobject reads no quoted-printable value continued over a
// soft line break, as the NOTE is, which the patcher keeps as it stands.
std::string withoutNote(std::string_view card) {
    std::string out(card);
    const std::size_t note = out.find("NOTE;");
    const std::size_t photo = out.find("PHOTO;");
    out.erase(note, photo - note);
    return out;
}

TEST(CardPatchVobject, ReadsThePatchedAndTheNewCardsWithTheirNamesAndNumbers) {
    if (::access(SYSTEM_PYTHON, X_OK) != 0 ||
        runPython({"-c", "import vobject"}, "").status != proc::ExitStatus{true, 0, 0}) {
        SKIP_UNLESS_REQUIRED() << "Python's vobject is not installed (Debian python3-vobject)";
    }
    const struct {
        std::string card;
        // What the script prints: given, family, full name, the numbers, the UID.
        std::string expected;
    } cases[] = {
        {patchCard(exchange_test::withCrLf(FULL_30), {"Anna", "Lee-Smith", "+1 555 0111"}).bytes,
         "Anna\tLee-Smith\tDr. Anna Marie Lee-Smith PhD\t+1 555 0111\t+1 555 "
         "0199\tuid=5f0c3a1e-1b2d-4c5e-8f90-a1b2c3d4e5f6\n"},
        {patchCard(URI_40, {"\xc3\x89lodie", "Martin, Durand", "+33-6-98-76-54-32 ext. 7"}).bytes,
         "\xc3\x89lodie\tMartin, Durand\t\xc3\x89lodie Martin, "
         "Durand\ttel:+33-6-98-76-54-32;ext=7\t"
         "tel:+33-1-23-45-67-89;ext=12\tuid=urn:uuid:0b3e4f5a-6c7d-4e8f-9a0b-1c2d3e4f5a6b\n"},
        {patchCard(NO_NUMBER_40, {"Kai", "Berg", "+47 912 34 567"}).bytes,
         "Kai\tBerg\tKai Berg\t+47 912 34 567\tuid=\n"},
        {patchCard(withoutNote(QUOTED_21),
                   {"J\xc3\xbcrgen", "M\xc3\xbcller; L\xc3\xbc", "+49 170 7654321"})
             .bytes,
         "J\xc3\xbcrgen\tM\xc3\xbcller; L\xc3\xbc\tHerr J\xc3\xbcrgen Andr\xc3\xa9 M\xc3\xbcller; "
         "L\xc3\xbc\t"
         "+49 170 7654321\t+49 30 1234567\tuid=\n"},
        {patchCard(exchange_test::withCrLf(KIND_ORG_40), {"Acme, Heating", "-", "-"}).bytes,
         "\t\tAcme, Heating\tuid=\n"},
        {newCard("6f9619ff-8b86-4d11-b42d-00c04fc964ff", {"Mary Ann", "Smith, Jr.", "555-0101"}),
         "Mary Ann\tSmith, Jr.\tMary Ann Smith, Jr.\t555-0101\t"
         "uid=6f9619ff-8b86-4d11-b42d-00c04fc964ff\n"},
        {newCard("6f9619ff-8b86-4d11-b42d-00c04fc964ff", {"-", "-", "+44 20 7946 0958"}),
         "\t\t+44 20 7946 0958\t+44 20 7946 0958\tuid=6f9619ff-8b86-4d11-b42d-00c04fc964ff\n"},
    };
    for (const auto& c : cases) {
        const proc::Run read = runPython({VOBJECT_READS_SCRIPT, "/dev/stdin"}, c.card);
        ASSERT_TRUE(read.status.has_value());
        EXPECT_EQ(*read.status, (proc::ExitStatus{true, 0, 0})) << read.err << c.card;
        EXPECT_EQ(read.out, c.expected) << c.card;
    }
}

}  // namespace
