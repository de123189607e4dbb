// The commands for scripts: find, lookup and list. Each reads the book of the working
// directory under the store's shared lock, never changes or creates it, never touches the
// terminal's settings, and prints the contacts it found, one a line: first name, tab, last
// name, tab, mobile, line feed, in the book's order (the texts as LineTexts tells).
#pragma once

#include <vector>

#include "app/command_line.h"
#include "store/contact_table.h"

// Runs the command of `request` (Find, Lookup or List; lookup in the region
// phoneRegionOfRun gives for its --region); gives the exit status: EXIT_DONE,
// EXIT_NOTHING_FOUND when find or lookup matched nothing, EXIT_FAILED when the book cannot
// be read or standard output not written (with a message on standard error).
int runScriptCommand(const ProgramRequest& request);

// The positions in `contacts` that the command of `request` prints, in the book's order:
// for Find those contactsHoldingText gives for its TEXT (any bytes, the case of every
// script folded), for Lookup those contactsWithNumber gives in `region`
// (phoneRegionOfRun), for List all.
std::vector<std::size_t> contactsFound(const ProgramRequest& request, const std::string& region);

// The positions in `book` of the contacts whose mobile is the phone number `number`, in
// the book's order: samePhoneNumber in `region` (a region libphonenumber knows, or empty
// for none). Only a mobile whose digits, an extension cut off, end with the last
// TAIL_DIGITS digits of `number` (all of them when it has fewer) is compared so; a mobile
// that is no phone number (letters in it, "-") matches nothing.
std::vector<std::size_t> contactsWithNumber(const ContactTable& book, const std::string& number,
                                            const std::string& region);

// How the commands write the texts of a line. Into a pipe or a file, as the book holds
// them, but for a tab or a carriage return inside a text, written as a blank, so that a
// line always has three fields. To a terminal, as terminalSafeText shows them (control
// characters, bidirectional controls and bytes that are not UTF-8 as "?"), so that a text
// from someone else's file cannot act on the terminal.
enum class LineTexts { AsStored, TerminalSafe };

// The lines the commands print for these contacts of `book`.
std::string contactLines(const ContactTable& book, const std::vector<std::size_t>& positions,
                         LineTexts texts);
