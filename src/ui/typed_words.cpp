/*
 * Splits typed lines into words through a stream that keeps what a prompt leaves over.
 */
#include "ui/typed_words.h"

TypedWords& typedWords() {
    static TypedWords words;
    return words;
}

bool readWord(TypedWords& words, const LineSource& nextLine, std::string& word) {
    for (;;) {
        if (words.pending >> word) {
            return true;
        }
        const std::string line = nextLine();
        if (line.empty()) {
            return false;
        }
        // str() leaves the failed read's state bits set; uncleared, they would fail the next read
        // too.
        words.pending.clear();
        words.pending.str(line);
    }
}

void dropRestOfLine(TypedWords& words) {
    words.pending.clear();
    words.pending.str({});
}
