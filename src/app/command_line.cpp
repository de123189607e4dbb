/*
 * Turns the words after the program's name into one ProgramRequest. readCommandLine takes the
 * options that stand before the command, gathers the -C directories, then moves the half-filled
 * request into the reader of the command, which adds its own options and operands. find and list,
 * which have no options of their own, share one path driven by a table. The first mistake ends the
 * reading: the result is then a fresh request that holds only the message, so a caller must look
 * at usageError before anything else in it.
 */
#include "app/command_line.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "search/phone_numbers.h"
#include "system/character_sets.h"

namespace {

// The commands, options and formats listed here are typed again in the readers below and in
// USAGE_TEXT. Nothing ties them together, so a change to one needs the others changed by hand.
constexpr const char* HELP_TEXT =
    "Usage: contactbook [-C DIR] [COMMAND [ARGS]]\n"
    "       contactbook -h | --help | -V | --version\n"
    "\n"
    "Without a command the full-screen contact book starts. The book is the file\n"
    "Contacts.txt in the directory contactbook is started in; started elsewhere, it\n"
    "opens (or creates) the book found there.\n"
    "\n"
    "Options, before the command:\n"
    "  -C DIR         work as if started in DIR\n"
    "  -h, --help     print this help\n"
    "  -V, --version  print the version\n"
    "\n"
    "Commands for scripts: all but import and sync read the book and never change it; a\n"
    "missing book is read as empty and not created. find, lookup and list print one\n"
    "contact a line, first name, tab, last name, tab, mobile, in the book's order.\n"
    "  find TEXT      the contacts whose first name, last name or mobile holds TEXT,\n"
    "                 A-Z in any case:         contactbook find lee\n"
    "  lookup [--region CC] NUMBER\n"
    "                 the contacts whose mobile is that phone number, as the\n"
    "                 numbering plan of the region CC reads both (else that of\n"
    "                 CONTACTBOOK_REGION, or of the locale's territory); without a\n"
    "                 region only numbers written with + or 00 have a country:\n"
    "                                          contactbook lookup '+44 20 7946 0958'\n"
    "  import [--dry-run] [--region CC] [--charset NAME] FILE...\n"
    "                 adds the contacts of vCard (2.1, 3.0, 4.0) or CSV files, - for\n"
    "                 standard input, in one save, all or nothing; a contact the book\n"
    "                 holds already (same first and last name, the same phone number\n"
    "                 as lookup compares them) is not added again; tells on standard\n"
    "                 error what it did per file; --dry-run tells it and changes\n"
    "                 nothing; UTF-8 and UTF-16 are read, other text as Windows-1252\n"
    "                 or as --charset NAME says:\n"
    "                                          contactbook import phone.vcf\n"
    "  export [--format vcard|vcard4|csv] [--output FILE]\n"
    "                 writes every contact as vCard 3.0 (the default), vCard 4.0\n"
    "                 or CSV, to standard output (or FILE -) or to FILE, written\n"
    "                 whole or not at all:\n"
    "                                          contactbook export --output all.vcf\n"
    "  sync [--dry-run] [--unlink] [--force-delete] [VDIR]\n"
    "                 keeps the book in step with VDIR, a folder of vCard files that\n"
    "                 vdirsyncer keeps in step with a server; the folder is\n"
    "                 remembered, --unlink forgets it first:\n"
    "                                          contactbook sync ~/.contacts/phone\n"
    "  list           every contact:           contactbook -C ~/phone list\n"
    "A TEXT that starts with - follows --:     contactbook find -- -x\n"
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
    "  0   done\n"
    "  1   a file (the book, an input, an output) could not be read or saved; the\n"
    "      book is as it was\n"
    "  2   the standard input ended before an exit was confirmed\n"
    "  3   the last change is in the file but a later step failed\n"
    "  4   find or lookup matched nothing\n"
    "  5   the terminal cannot show the book (it cannot place the cursor)\n"
    "  64  a usage error\n";

constexpr const char* USAGE_TEXT =
    "Usage: contactbook [-C DIR] [COMMAND [ARGS]]\n"
    "Commands: find TEXT, lookup [--region CC] NUMBER, list,\n"
    "          import [--dry-run] [--region CC] [--charset NAME] FILE...,\n"
    "          export [--format vcard|vcard4|csv] [--output FILE],\n"
    "          sync [--dry-run] [--unlink] [--force-delete] [VDIR];\n"
    "          without one, the full-screen book.\n"
    "contactbook --help tells more.\n";

// Starts from an empty request, so directories and options read before the mistake do not reach
// the caller. `why` must not be empty, since an empty usageError means the command line was right.
ProgramRequest usageError(std::string why) {
    ProgramRequest wrong;
    wrong.usageError = std::move(why);
    return wrong;
}

// A lone "-" is an operand, which is how import gets it as the name of standard input. "--" does
// count as an option, so a reader that lets it end the options must test for it first. The size is
// tested before front(), which an empty argument does not have.
bool isOption(std::string_view argument) {
    return argument.size() > 1 && argument.front() == '-';
}

// The operands of a command: every argument after it, with "--" ending the options (of
// which find and list have none). Empty and `why` set when one is an option.
std::vector<std::string> operandsOf(const std::vector<std::string>& arguments, std::size_t from,
                                    const std::string& command, std::string& why) {
    std::vector<std::string> operands;
    bool optionsEnded = false;
    for (std::size_t i = from; i < arguments.size(); ++i) {
        // Only the first "--" is dropped: in find -- -- the second one is the TEXT.
        if (!optionsEnded && arguments[i] == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && isOption(arguments[i])) {
            // The empty list alone does not show a failure, as list without arguments gives one
            // too; the caller has to test `why`.
            why = command + ": unknown option '" + arguments[i] + "'";
            return {};
        } else {
            operands.push_back(arguments[i]);
        }
    }
    return operands;
}

struct CommandShape {
    const char* name;
    Request request;
    const char* operand;  // the one operand it takes, or nullptr for none
};

// Commands with no options and at most one operand. Another of that shape needs a row here and its
// Request value; one with options needs a reader of its own and a branch in readCommandLine.
constexpr CommandShape COMMANDS[] = {
    {"find", Request::Find, "TEXT"},
    {"list", Request::List, nullptr},
};

// The value of an option given as "--name VALUE" or "--name=VALUE"; `at` is moved past it.
// False when `arguments[at]` is not that option; `missing` set when it lacks its value.
bool optionValue(const std::vector<std::string>& arguments, std::size_t& at,
                 const std::string& name, std::string& value, bool& missing) {
    const std::string& argument = arguments[at];
    // With export --format csv, `at` goes from 1 to 2 here and the caller's loop steps on to 3.
    // With --format=csv it stays at 1, and the value is what follows the 9 characters of
    // "--format=".
    if (argument == name) {
        if (at + 1 == arguments.size()) {
            // Still true when the value is lacking: the option was recognised, and false would let
            // the caller report it as unknown.
            missing = true;
            return true;
        }
        // The next argument is the value whatever it starts with, so --output - works; an option
        // name standing there is taken as the value too.
        value = arguments[++at];
        return true;
    }
    // The "=" is part of the prefix, so --formats=csv is not mistaken for --format.
    if (argument.starts_with(name + "=")) {
        value = argument.substr(name.size() + 1);
        return true;
    }
    return false;
}

// --region CC at `arguments[at]`, as optionValue reads it, into `request`; false when it is
// not that option. `why` is set when it lacks its code.
bool regionOption(const std::vector<std::string>& arguments, std::size_t& at,
                  const std::string& command, ProgramRequest& request, std::string& why) {
    bool missing = false;
    // The code goes straight into the request, so when --region is given twice the last one
    // stands.
    if (!optionValue(arguments, at, "--region", request.region, missing)) {
        return false;
    }
    // An empty code is refused because an empty region in the request means that none was given.
    // Whether the code names a real region is not tested here.
    if (missing || request.region.empty()) {
        why = command + ": --region needs a region code (FR, US, GB, ...)";
    }
    // True even with `why` set, so callers test `why` inside the branch this selects.
    return true;
}

// import [--dry-run] [--region CC] [--charset NAME] FILE...: "-" is standard input, and
// "--" ends the
// options.
ProgramRequest readImport(const std::vector<std::string>& arguments, std::size_t from,
                          ProgramRequest request) {
    request.request = Request::Import;
    bool optionsEnded = false;
    // The order of the tests matters: "--" and the known options come before isOption, which would
    // take them for unknown ones, and what none of them claims is a file. optionValue moves `i` on
    // when a value stands in an argument of its own.
    for (std::size_t i = from; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        std::string value;
        bool missing = false;
        std::string why;
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && argument == "--dry-run") {
            request.dryRun = true;
        } else if (!optionsEnded && optionValue(arguments, i, "--charset", value, missing)) {
            // An empty NAME is refused because an empty charset in the request stands for the
            // default, Windows-1252.
            if (missing || value.empty()) {
                return usageError("import: --charset needs the NAME of a character set");
            }
            // Tested while the command line is read, so a misspelt name is a usage error rather
            // than a failure among the files.
            if (!characterSetKnown(value)) {
                return usageError("import: unknown character set '" + value + "'");
            }
            request.charset = value;
        } else if (!optionsEnded && regionOption(arguments, i, "import", request, why)) {
            if (!why.empty()) {
                return usageError(why);
            }
        } else if (!optionsEnded && isOption(argument)) {
            return usageError("import: unknown option '" + argument + "'");
        } else {
            // Files keep the order given. After "--" a name such as -x.vcf lands here as well.
            request.files.push_back(argument);
        }
    }
    // Options alone are not enough: import --dry-run ends here.
    if (request.files.empty()) {
        return usageError("import takes one FILE or more (- for standard input)");
    }
    // Standard input is read to its end once: a second "-" would find it empty.
    if (std::count(request.files.begin(), request.files.end(), "-") > 1) {
        return usageError("import: - (standard input) may be given once");
    }
    return request;
}

// sync [--dry-run] [--unlink] [--force-delete] [VDIR], "--" ending the options.
ProgramRequest readSync(const std::vector<std::string>& arguments, std::size_t from,
                        ProgramRequest request) {
    request.request = Request::Sync;
    std::vector<std::string> operands;
    bool optionsEnded = false;
    for (std::size_t i = from; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && argument == "--dry-run") {
            request.dryRun = true;
        } else if (!optionsEnded && argument == "--unlink") {
            request.unlink = true;
        } else if (!optionsEnded && argument == "--force-delete") {
            request.forceDelete = true;
        } else if (!optionsEnded && isOption(argument)) {
            return usageError("sync: unknown option '" + argument + "'");
        } else {
            // Operands are only gathered here and counted after the loop, so an unknown option is
            // reported first even when there are too many folders.
            operands.push_back(argument);
        }
    }
    if (operands.size() > 1) {
        return usageError("sync takes one VDIR at most");
    }
    if (!operands.empty()) {
        // An empty folder in the request means the remembered one. Without this test, sync "$DIR"
        // with DIR unset would quietly use that folder instead of reporting the mistake.
        if (operands.front().empty()) {
            return usageError("sync: VDIR may not be empty");
        }
        request.folder = operands.front();
    }
    return request;
}

// lookup [--region CC] NUMBER, "--" ending the options.
ProgramRequest readLookup(const std::vector<std::string>& arguments, std::size_t from,
                          ProgramRequest request) {
    request.request = Request::Lookup;
    std::vector<std::string> operands;
    bool optionsEnded = false;
    for (std::size_t i = from; i < arguments.size(); ++i) {
        std::string why;
        if (!optionsEnded && arguments[i] == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && regionOption(arguments, i, "lookup", request, why)) {
            if (!why.empty()) {
                return usageError(why);
            }
        } else if (!optionsEnded && isOption(arguments[i])) {
            return usageError("lookup: unknown option '" + arguments[i] + "'");
        } else {
            operands.push_back(arguments[i]);
        }
    }
    // The number has to arrive as one argument: lookup +44 20 without quotes gives two operands
    // and is refused.
    if (operands.size() != 1) {
        return usageError("lookup takes one NUMBER");
    }
    request.text = operands.front();
    // phoneDigits serves only as a test here; the request keeps the NUMBER as typed, with its
    // blanks and leading +.
    if (!phoneDigits(request.text)) {
        return usageError("lookup: '" + request.text +
                          "' is no phone number (digits, blanks, - . / ( ), a leading +, an "
                          "extension after ext or x)");
    }
    return request;
}

// export [--format vcard|vcard4|csv] [--output FILE]
ProgramRequest readExport(const std::vector<std::string>& arguments, std::size_t from,
                          ProgramRequest request) {
    request.request = Request::Export;
    // "--" is not looked for, as export has no operands: it ends among the unknown options, while
    // a lone "-" gets the message about FILE.
    for (std::size_t at = from; at < arguments.size(); ++at) {
        std::string value;
        bool missing = false;
        if (optionValue(arguments, at, "--format", value, missing)) {
            // The empty value of --format= is not `missing`; it matches none of the formats below
            // and is reported as unknown format ''.
            if (missing) {
                return usageError("export: --format needs vcard, vcard4 or csv");
            }
            if (value == "vcard") {
                request.exportFormat = ExportFormat::Vcard3;
            } else if (value == "vcard4") {
                request.exportFormat = ExportFormat::Vcard4;
            } else if (value == "csv") {
                request.exportFormat = ExportFormat::Csv;
            } else {
                return usageError("export: unknown format '" + value + "' (vcard, vcard4 or csv)");
            }
        } else if (optionValue(arguments, at, "--output", value, missing)) {
            // An empty FILE is refused because an empty outputPath means standard output.
            if (missing || value.empty()) {
                return usageError("export: --output needs a FILE");
            }
            // "-" is standard output, as it is standard input for import; a file of that
            // name is "./-".
            request.outputPath = value == "-" ? "" : value;
        } else if (isOption(arguments[at])) {
            return usageError("export: unknown option '" + arguments[at] + "'");
        } else {
            return usageError("export takes no FILE but --output FILE");
        }
    }
    // Without --format and --output the defaults of ProgramRequest stand: vCard 3.0 to standard
    // output.
    return request;
}

}  // namespace

ProgramRequest readCommandLine(const std::vector<std::string>& arguments) {
    ProgramRequest request;
    // Declared outside the loop because it is needed after it: it ends on the command's name, or
    // past the last argument when there is no command.
    std::size_t at = 0;
    for (; at < arguments.size(); ++at) {
        const std::string& argument = arguments[at];
        // Each -C adds one directory, so -C a -C b gives a, then b. DIR has to be an argument of
        // its own: -Ca is an unknown option.
        if (argument == "-C") {
            if (at + 1 == arguments.size()) {
                return usageError("-C needs a directory");
            }
            request.directories.push_back(arguments[++at]);
        } else if (argument == "-h" || argument == "--help" || argument == "-V" ||
                   argument == "--version") {
            // Only what comes after is refused: -C DIR --help is fine, --help find is a usage
            // error.
            if (at + 1 != arguments.size()) {
                return usageError(argument + " takes nothing after it");
            }
            request.request =
                argument == "-h" || argument == "--help" ? Request::Help : Request::Version;
            return request;
        } else if (isOption(argument)) {
            return usageError("unknown option '" + argument + "'");
        } else {
            // The first word that is no option is the command. Options after it belong to the
            // command, so list -C DIR is refused by operandsOf.
            break;
        }
    }
    if (at == arguments.size()) {
        return request;  // the full-screen book, maybe in another directory
    }
    const std::string& name = arguments[at];
    if (name == "import") {
        // The request is moved on rather than started anew because it already holds the
        // directories of -C.
        return readImport(arguments, at + 1, std::move(request));
    }
    if (name == "export") {
        return readExport(arguments, at + 1, std::move(request));
    }
    if (name == "sync") {
        return readSync(arguments, at + 1, std::move(request));
    }
    if (name == "lookup") {
        return readLookup(arguments, at + 1, std::move(request));
    }
    for (const CommandShape& command : COMMANDS) {
        if (name != command.name) {
            continue;
        }
        std::string why;
        const std::vector<std::string> operands = operandsOf(arguments, at + 1, name, why);
        if (!why.empty()) {
            return usageError(why);
        }
        const std::size_t wanted = command.operand == nullptr ? 0 : 1;
        // Words are not joined: find Ann Lee without quotes gives two operands and is refused.
        if (operands.size() != wanted) {
            return usageError(wanted == 0 ? name + " takes no arguments"
                                          : name + " takes one " + command.operand);
        }
        request.request = command.request;
        // An empty TEXT, as from find "", counts as one operand and is passed on.
        if (wanted == 1) {
            request.text = operands.front();
        }
        return request;
    }
    // A lone "-" or an empty argument ends here too, since isOption does not count them as
    // options.
    return usageError("unknown command '" + name + "'");
}

std::string helpText() {
    return HELP_TEXT;
}

std::string versionText() {
    return std::string("contactbook ") + CONTACTBOOK_VERSION + "\n";
}

std::string usageText() {
    return USAGE_TEXT;
}
