#include "ui/contact_forms.h"

#include <iostream>
#include <string>
#include <vector>

#include "console/console.h"
#include "store/contact_list.h"
#include "store/contacts_format.h"
#include "ui/contact_changes.h"
#include "ui/terminal_fit.h"
#include "ui/typed_words.h"

namespace {

struct Prompt {
    const char* text;
    std::string Contact::*field;
};

constexpr Prompt PROMPTS[] = {
    {"First Name : ", &Contact::firstName},
    {"Last Name : ", &Contact::lastName},
    {"Mobile : ", &Contact::mobile},
};

// What a form has shown since it opened, in order, so that it can be drawn again when the
// terminal changes size: the texts it wrote and the lines typed into it.
struct FormPiece {
    bool typedLine;
    std::string text;
};

struct FormScreen {
    std::vector<FormPiece> pieces;
    bool shown = false;  // false while the terminal is too small and the notice stands
};

void write(FormScreen& form, std::string text) {
    if (form.shown) {
        std::cout << text;
    }
    form.pieces.push_back({false, std::move(text)});
}

// Clears the screen and draws the form as it stands; or the notice, when the terminal
// cannot hold it.
bool drawForm(FormScreen& form) {
    form.shown = drawScreenOrNotice([&form] {
        clearScreen();
        showCursor();
        gotoXY(FORM_ORIGIN);
        for (const FormPiece& piece : form.pieces) {
            if (piece.typedLine) {
                drawEnteredLine(piece.text);
            } else {
                std::cout << piece.text;
            }
        }
    });
    return form.shown;
}

// The lines typed at the form, each remembered for a later redraw.
LineSource linesTypedAt(FormScreen& form) {
    return [&form] {
        std::string line = readInputLine([&form] { return drawForm(form); }, form.shown);
        if (!line.empty()) {
            form.pieces.push_back({true, line.substr(0, line.find('\n'))});
        }
        return line;
    };
}

// Asks until a word comes that the contacts file can hold: a field holding "|" would come
// back from the file split in two. False when input ends first.
bool askField(FormScreen& form, const char* prompt, std::string& answer) {
    write(form, prompt);
    const LineSource lines = linesTypedAt(form);
    for (;;) {
        if (!readWord(typedWords(), lines, answer)) {
            return false;
        }
        if (answer.find(FIELD_SEPARATOR) == std::string::npos) {
            return true;
        }
        dropRestOfLine(typedWords());
        write(form, std::string("\n") + prompt);
    }
}

}  // namespace

void showAddForm() {
    FormScreen form;
    drawForm(form);
    Contact contact;
    contact.id = drawUnusedContactId();
    for (const Prompt& prompt : PROMPTS) {
        if (!askField(form, prompt.text, contact.*prompt.field)) {
            return;  // input ended: nothing half-made reaches the file
        }
        write(form, "\n");
    }
    storeNewContact(std::move(contact));
}

void showEditForm(Contact contact) {
    FormScreen form;
    drawForm(form);
    write(form, "editing '" + terminalSafeText(contact.firstName) + " " +
                    terminalSafeText(contact.lastName) + "'\n");
    write(form, "(to prevent change field value tpye dot (.) instead of value.)\n\n");
    for (const Prompt& prompt : PROMPTS) {
        std::string answer;
        if (!askField(form, prompt.text, answer)) {
            return;
        }
        if (answer != KEEP_VALUE_MARK) {
            contact.*prompt.field = std::move(answer);
        }
        write(form, "\n");
    }
    storeEditedContact(std::move(contact));
}
