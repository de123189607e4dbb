// Texts folded as `find` compares them, for every script: the case folded as Unicode folds
// it in full (so "MÜLLER" and "Müller" both become "müller", "STRASSE" and "Straße"
// "strasse", a final "ς" the "σ" of the middle of a word), and the compatibility forms
// turned into the characters they stand for (fullwidth "ＡＢ" into "ab", the ligature "ﬁ"
// into "fi", halfwidth katakana into the usual ones), the result composed. Accents stay:
// "É" becomes "é", never "e". Full case folding knows no language: the Turkish capital
// dotted "İ" becomes "i" and a combining dot above, so it does not match a plain "i", and
// the dotless "ı" stays itself.
//
// A text need not be UTF-8 (a book is edited by hand, or was written in another encoding):
// its longest runs of UTF-8 are folded each on its own, and every byte that is not part of
// one is kept as it is, so such bytes compare as they are. A text of ASCII bytes folds to
// its A to Z lower-cased (asciiLower), and nothing else folds into ASCII letters but
// characters that are not ASCII.
#pragma once

#include <string>
#include <string_view>

// Appends `text` folded to `out`.
void appendUnicodeFolded(std::string& out, std::string_view text);

// `text` folded.
std::string unicodeFolded(std::string_view text);
