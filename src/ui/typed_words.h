// Words typed on lines of standard input, for the forms.
//
// A line is read only when the words of the lines before it are used up, so the words left
// on a line answer the next prompts, also those of a form opened later.
#pragma once

#include <functional>
#include <sstream>
#include <string>

// Supplies the next typed line, its line end included; empty once input has ended.
using LineSource = std::function<std::string()>;

// What is left of the lines read so far.
struct TypedWords {
    std::stringstream pending;
};

// The typed words of the running program.
TypedWords& typedWords();

// Reads the next word: white space, empty lines included, is skipped. False when input
// ends before a word.
bool readWord(TypedWords& words, const LineSource& nextLine, std::string& word);

// Drops what is left of the current line.
void dropRestOfLine(TypedWords& words);
