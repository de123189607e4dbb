#include "ui/confirmations.h"

#include <iostream>

#include "console/console.h"
#include "store/contact_list.h"
#include "ui/command_menu.h"

namespace {

enum class Answer { Yes, No, InputEnded };

// Waits for Enter or Esc; every other key is dropped. A resized or resumed terminal gets
// the question drawn again.
template <typename DrawQuestion>
Answer ask(DrawQuestion drawQuestion) {
    drawQuestion();
    for (;;) {
        switch (readKey()) {
            case KEY_ENTER:
                return Answer::Yes;
            case KEY_ESC:
                return Answer::No;
            case KEY_INPUT_ENDED:
                return Answer::InputEnded;
            case KEY_SCREEN_CHANGED:
                drawQuestion();
                break;
            default:
                break;
        }
    }
}

}  // namespace

void confirmDelete(Contact contact) {
    const Answer answer = ask([&contact] {
        clearScreen();
        gotoXY(DIALOG_ORIGIN);
        std::cout << "Deleting " << terminalSafeText(contact.firstName) << " "
                  << terminalSafeText(contact.lastName) << '\n';
        gotoXY(DIALOG_ORIGIN.x, DIALOG_ORIGIN.y + 2);
        std::cout << "are you sure want to Delete?" << '\n';
        gotoXY(DIALOG_ORIGIN.x, DIALOG_ORIGIN.y + 4);
        std::cout << "(" << keyNameFor(KEY_ENTER) << ":Yes - " << keyNameFor(KEY_ESC) << ":No)"
                  << '\n';
    });
    if (answer == Answer::Yes) {
        deleteContact(contact.id);
    }
}

bool confirmExit() {
    const Answer answer = ask([] {
        clearScreen();
        gotoXY(DIALOG_ORIGIN);
        std::cout << "are you sure want to exit?" << '\n';
        gotoXY(DIALOG_ORIGIN.x, DIALOG_ORIGIN.y + 2);
        std::cout << "(" << keyNameFor(KEY_ENTER) << ":Yes,i want to leave - "
                  << keyNameFor(KEY_ESC) << ":No,i want stay)" << '\n';
    });
    return answer == Answer::Yes;
}
