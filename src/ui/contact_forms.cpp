#include "ui/contact_forms.h"

#include <iostream>
#include <string>

#include "console/console.h"
#include "store/contact_ids.h"
#include "store/contact_list.h"
#include "store/contacts_format.h"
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

// Asks until a word comes that the contacts file can hold: a field holding "|" would come
// back from the file split in two. False when input ends first.
bool askField(const char* prompt, std::string& answer) {
    std::cout << prompt;
    for (;;) {
        if (!readWord(typedWords(), readLineFromInput, answer)) {
            return false;
        }
        if (answer.find(FIELD_SEPARATOR) == std::string::npos) {
            return true;
        }
        dropRestOfLine(typedWords());
        std::cout << '\n' << prompt;
    }
}

void openForm() {
    clearScreen();
    showCursor();
    gotoXY(FORM_ORIGIN);
}

}  // namespace

void showAddForm() {
    openForm();
    Contact contact;
    contact.id = drawNewContactId();
    for (const Prompt& prompt : PROMPTS) {
        if (!askField(prompt.text, contact.*prompt.field)) {
            return;  // input ended: nothing half-made reaches the file
        }
        std::cout << '\n';
    }
    addContact(std::move(contact));
}

void showEditForm(Contact contact) {
    openForm();
    std::cout << "editing '" << terminalSafeText(contact.firstName) << " "
              << terminalSafeText(contact.lastName) << "'" << '\n';
    std::cout << "(to prevent change field value tpye dot (.) instead of value.)" << '\n' << '\n';
    for (const Prompt& prompt : PROMPTS) {
        std::string answer;
        if (!askField(prompt.text, answer)) {
            return;
        }
        if (answer != KEEP_VALUE_MARK) {
            contact.*prompt.field = std::move(answer);
        }
        std::cout << '\n';
    }
    updateContact(std::move(contact));
}
