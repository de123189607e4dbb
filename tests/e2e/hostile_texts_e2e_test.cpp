// Texts from other people's files never act on the terminal the commands print to: import
// stores their control characters as "?", and list, find and lookup show what the book
// holds through the full-screen book's own rule when their output is a terminal, and the
// bytes as stored into a pipe.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "contact_book_fixture.h"
#include "program_runs.h"

namespace e2e {
namespace {

// A first name some file gives, as the book then holds it (and a pipe gets it), and as a
// terminal gets it. Each contact has its own last name and number, Lee1 and 5551, say.
struct Hostile {
    const char* what;
    std::string inFile;
    std::string stored;
    std::string onATerminal;
};

const std::vector<Hostile> HOSTILE = {
    {"clears the screen and homes the cursor", "\x1b[2J\x1b[HEve", "?[2J?[HEve", "?[2J?[HEve"},
    {"OSC 52: sets the clipboard, ended by BEL",
     "\x1b]52;c;cm0gLXJmIH4K\x07"
     "Eve",
     "?]52;c;cm0gLXJmIH4K?Eve", "?]52;c;cm0gLXJmIH4K?Eve"},
    {"sets the window title, ended by ST", "\x1b]0;owned\x1b\\Eve", "?]0;owned?\\Eve",
     "?]0;owned?\\Eve"},
    {"asks for the terminal's attributes, typed back into the shell", "\x1b[cEve", "?[cEve",
     "?[cEve"},
    {"C1 CSI in UTF-8",
     "\xc2\x9b"
     "2JEve",
     "?2JEve", "?2JEve"},
    {"a right-to-left override, kept in the book",
     "\xe2\x80\xae"
     "evE",
     "\xe2\x80\xae"
     "evE",
     "?evE"},
    {"BEL", "Eve\x07\x07", "Eve??", "Eve??"},
    {"a tab, a blank in the book", "Eve\tTab", "Eve Tab", "Eve Tab"},
};

std::string lastNameOf(std::size_t i) {
    return "Lee" + std::to_string(i);
}

std::string numberOf(std::size_t i) {
    return "555" + std::to_string(i);
}

// The lines `list` prints for the first names, each of its contact.
std::string linesOf(const std::vector<std::string>& firstNames, const char* lineEnd = "\n") {
    std::string lines;
    for (std::size_t i = 0; i < firstNames.size(); ++i) {
        lines += firstNames[i] + "\t" + lastNameOf(i) + "\t" + numberOf(i) + lineEnd;
    }
    return lines;
}

std::vector<std::string> column(std::string Hostile::*field) {
    std::vector<std::string> texts;
    for (const Hostile& hostile : HOSTILE) {
        texts.push_back(hostile.*field);
    }
    return texts;
}

class HostileTextsTest : public ::testing::Test {
  protected:
    proc::Run run(const std::vector<std::string>& arguments) {
        return runPipedWith(PROGRAM, dir.path(), arguments, 30s);
    }

    // The table imported from a CSV file, each first name in quotes.
    void importTheTable() {
        std::string csv = "First Name,Last Name,Mobile Phone\r\n";
        for (std::size_t i = 0; i < HOSTILE.size(); ++i) {
            csv += "\"" + HOSTILE[i].inFile + "\"," + lastNameOf(i) + "," + numberOf(i) + "\r\n";
        }
        dir.writeFile("other.csv", csv);
        const proc::Run imported = run({"import", "other.csv"});
        ASSERT_TRUE(imported.status.has_value());
        ASSERT_EQ(*imported.status, (ExitStatus{true, 0, 0})) << imported.err;
        EXPECT_NE(imported.err.find("other.csv: " + std::to_string(HOSTILE.size()) + " added"),
                  std::string::npos)
            << imported.err;
        EXPECT_NE(imported.err.find("6 fields with control characters changed to \"?\""),
                  std::string::npos)
            << imported.err;
        EXPECT_NE(imported.err.find("1 field with line ends or tabs changed to blanks"),
                  std::string::npos)
            << imported.err;
    }

    // Runs the command with a pseudo-terminal as its standard output and gives every byte
    // that reached the terminal.
    std::string onATerminal(const std::vector<std::string>& arguments, int status = 0) {
        TerminalOptions options;
        options.arguments = arguments;
        Terminal terminal(PROGRAM, dir.path(), options);
        const std::optional<ExitStatus> ended = terminal.waitForExit();
        EXPECT_TRUE(ended.has_value()) << terminal.screenDump();
        EXPECT_EQ(ended.value_or(ExitStatus{}), (ExitStatus{true, status, 0}));
        EXPECT_EQ(terminal.bellCount(), 0);
        return terminal.transcript();
    }

    TempDir dir;
};

TEST_F(HostileTextsTest, ImportedReachAPipeAsTheBookStoresThem) {
    ASSERT_NO_FATAL_FAILURE(importTheTable());
    const proc::Run listed = run({"list"});
    ASSERT_TRUE(listed.status.has_value());
    EXPECT_EQ(*listed.status, (ExitStatus{true, 0, 0})) << listed.err;
    // The book is sorted by first name: listed in its order, each line still names its
    // contact by its own last name.
    for (std::size_t i = 0; i < HOSTILE.size(); ++i) {
        const std::string line =
            HOSTILE[i].stored + "\t" + lastNameOf(i) + "\t" + numberOf(i) + "\n";
        EXPECT_NE(listed.out.find(line), std::string::npos)
            << HOSTILE[i].what << ": " << escapeBytes(listed.out);
        EXPECT_NE(dir.readFile(CONTACTS_FILE)->find("|" + HOSTILE[i].stored + "|"),
                  std::string::npos)
            << HOSTILE[i].what;
    }
    EXPECT_EQ(listed.out.size(), linesOf(column(&Hostile::stored)).size());
}

TEST_F(HostileTextsTest, ImportedReachATerminalOnlyAsQuestionMarks) {
    ASSERT_NO_FATAL_FAILURE(importTheTable());
    const std::string listed = onATerminal({"list"});
    for (std::size_t i = 0; i < HOSTILE.size(); ++i) {
        const std::string line =
            HOSTILE[i].onATerminal + "\t" + lastNameOf(i) + "\t" + numberOf(i) + "\r\n";
        EXPECT_NE(listed.find(line), std::string::npos)
            << HOSTILE[i].what << ": " << escapeBytes(listed);
    }
    EXPECT_EQ(listed.size(), linesOf(column(&Hostile::onATerminal), "\r\n").size())
        << escapeBytes(listed);
    // find and lookup print through the same rule.
    EXPECT_EQ(onATerminal({"find", lastNameOf(5)}),
              HOSTILE[5].onATerminal + "\t" + lastNameOf(5) + "\t" + numberOf(5) + "\r\n");
    EXPECT_EQ(onATerminal({"lookup", numberOf(1)}),
              HOSTILE[1].onATerminal + "\t" + lastNameOf(1) + "\t" + numberOf(1) + "\r\n");
}

// A book edited by hand holds what no import stores: into a pipe its bytes come as they
// are, but a tab or a carriage return inside a text is a blank, so that a line keeps its
// three fields; a terminal gets printable text alone.
TEST_F(HostileTextsTest, AHandEditedBookReachesAPipeAsItIsAndATerminalOnlyAsPrintableText) {
    struct Handmade {
        std::string inBook;
        std::string intoAPipe;
        std::string onATerminal;
    };
    const std::vector<Handmade> handmade = {
        {"\x1b[2J\x1b]52;c;cm0gLXJm\x07", "\x1b[2J\x1b]52;c;cm0gLXJm\x07", "?[2J?]52;c;cm0gLXJm?"},
        {"\xc2\x9b"
         "31m\xc2\x85",
         "\xc2\x9b"
         "31m\xc2\x85",
         "?31m?"},
        {"Eve\tTab\rCR", "Eve Tab CR", "Eve?Tab?CR"},
        {"Ren\xe9", "Ren\xe9", "Ren?"},
        {"\xe2\x80\xae"
         "evE\xe2\x81\xa6",
         "\xe2\x80\xae"
         "evE\xe2\x81\xa6",
         "?evE?"},
    };
    std::string book;
    std::vector<std::string> piped;
    std::vector<std::string> shown;
    for (std::size_t i = 0; i < handmade.size(); ++i) {
        book +=
            contactLine(static_cast<long>(i + 1), handmade[i].inBook, lastNameOf(i), numberOf(i));
        piped.push_back(handmade[i].intoAPipe);
        shown.push_back(handmade[i].onATerminal);
    }
    dir.writeFile(CONTACTS_FILE, book);
    const proc::Run listed = run({"list"});
    ASSERT_TRUE(listed.status.has_value());
    EXPECT_EQ(escapeBytes(listed.out), escapeBytes(linesOf(piped)));
    EXPECT_EQ(escapeBytes(onATerminal({"list"})), escapeBytes(linesOf(shown, "\r\n")));
    EXPECT_EQ(dir.readFile(CONTACTS_FILE), book) << "the book is not changed";
}

}  // namespace
}  // namespace e2e
