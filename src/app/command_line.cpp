#include "app/command_line.h"

#include <string_view>

namespace {

constexpr const char* HELP_TEXT =
    "Usage: contactbook [--help | --version]\n"
    "\n"
    "The contact book is the file Contacts.txt in the directory contactbook is started\n"
    "in; started elsewhere, it opens (or creates) the book found there.\n"
    "\n"
    "Keys on the main screen:\n"
    "  a-z, 0-9      narrow the table to the contacts that contain the typed text\n"
    "  Backspace     take the last character off the search text\n"
    "  Up, Down      move the highlight within the page\n"
    "  Left, Right   previous and next page\n"
    "  Ctrl+N        add a contact\n"
    "  Ctrl+E        edit the highlighted contact (answer . to keep a field)\n"
    "  Del           delete the highlighted contact, after a confirmation\n"
    "  Ctrl+Q        leave, after a confirmation\n"
    "In the forms, Enter hands the typed words over; Backspace, Del, Left, Right, Home,\n"
    "End, Esc and Ctrl+U correct the line first. On a confirmation, Enter is yes and Esc\n"
    "is no.\n"
    "\n"
    "Exit status:\n"
    "  0  the exit was confirmed\n"
    "  1  Contacts.txt could not be read or saved\n"
    "  2  the standard input ended before an exit was confirmed\n"
    "  5  the terminal cannot show the book (it cannot place the cursor)\n";

}  // namespace

std::optional<std::string> answerToArguments(int argc, const char* const* argv) {
    if (argc < 2 || argv[1] == nullptr) {
        return std::nullopt;
    }
    const std::string_view first = argv[1];
    if (first == "--help") {
        return std::string(HELP_TEXT);
    }
    if (first == "--version") {
        return std::string("contactbook ") + CONTACTBOOK_VERSION + "\n";
    }
    return std::nullopt;
}
