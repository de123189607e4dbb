// The statuses the program ends with, for the full-screen book and the commands alike; each
// stands once here, as the EXIT STATUS table of the manual page lists them.
#pragma once

// Done: the exit was confirmed, a command did its work, --help or --version was answered.
inline constexpr int EXIT_DONE = 0;
// A file (the book, an input, an output) could not be read or written, a -C directory not
// entered, or memory ran out before the change reached the file: the book is as it was.
inline constexpr int EXIT_FAILED = 1;
// Standard input ended before an exit was confirmed; every change made until then is saved.
inline constexpr int EXIT_INPUT_ENDED = 2;
// The last change is in the file but a later step failed (forcing it to disk, memory).
inline constexpr int EXIT_CHANGE_SAVED = 3;
// find or lookup matched nothing.
inline constexpr int EXIT_NOTHING_FOUND = 4;
// The terminal cannot show the book (it cannot place the cursor): nothing was touched.
inline constexpr int EXIT_TERMINAL_CANNOT_SHOW = 5;
// A usage error: an unknown command or option, or a command used wrongly (EX_USAGE of
// sysexits.h).
inline constexpr int EXIT_USAGE = 64;
