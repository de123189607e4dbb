/*
 * Puts a yes or no question on a cleared screen and holds the caller until it is answered. Both
 * dialogs hand ask a function that draws their question, so that it can be drawn again at any
 * time, and act on Answer::Yes alone. No and the end of input thus have the same result: nothing
 * is deleted, and confirmExit gives false.
 */
#include "ui/confirmations.h"

#include <iostream>

#include "console/console.h"
#include "ui/command_menu.h"
#include "ui/contact_changes.h"
#include "ui/terminal_fit.h"

namespace {

enum class Answer { Yes, No, InputEnded };

// Waits for Enter or Esc; every other key is dropped, and so is every key while the notice
// shows. A resized or resumed terminal gets the question drawn again.
template <typename DrawQuestion>
Answer ask(DrawQuestion drawQuestion) {
    // False while the notice stands in for the question, so that Enter cannot confirm something
    // the user does not see.
    bool questionShown = drawScreenOrNotice(drawQuestion);
    for (;;) {
        const int code = readKey();
        // Tested whether or not the question shows, since without it the loop would go on waiting
        // for a key that cannot come.
        if (code == KEY_INPUT_ENDED) {
            return Answer::InputEnded;
        }
        if (code == KEY_SCREEN_CHANGED) {
            questionShown = drawScreenOrNotice(drawQuestion);
        } else if (questionShown && code == KEY_ENTER) {
            return Answer::Yes;
        } else if (questionShown && code == KEY_ESC) {
            return Answer::No;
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
        removeStoredContact(contact.id);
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
