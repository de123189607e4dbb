// The Windows console's key events into the key presses the screens take: the same codes a
// terminal's bytes give for the same key.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "console/console_key_events.h"
#include "console/platform_console.h"

namespace {

using namespace console_keys;
using Presses = std::vector<std::pair<int, int>>;

// Feeds hand-built console events through appendKeyPresses and compares what comes out with a
// table of expected presses. The helpers down and up build the events, pressesFor runs a whole
// list of them through one ConsoleKeyState, and the parameterised test compares the result as
// pairs of prefix and code. Each row of the table runs as a test of its own, so a new key needs a
// new row and no new code.
constexpr int NONE = NO_KEY_PREFIX;
constexpr std::uint32_t CTRL = MODIFIER_LEFT_CTRL;
// Hides console_keys::ALT, the key itself, from unqualified use in this namespace. The row that
// releases Alt therefore has to spell out console_keys::ALT, or it would pass this modifier mask
// as a key code.
constexpr std::uint32_t ALT = MODIFIER_LEFT_ALT;
constexpr std::uint32_t SHIFT = MODIFIER_SHIFT;
// Windows reports AltGr as right Alt together with left Ctrl. A character that comes with both is
// text: the "@" row expects one press, with no Esc before it and no control code.
constexpr std::uint32_t ALT_GR = MODIFIER_RIGHT_ALT | MODIFIER_LEFT_CTRL;

ConsoleKeyEvent down(std::uint16_t virtualKey, char16_t character, std::uint32_t modifiers = 0,
                     std::uint16_t repeats = 1) {
    // The fields are filled by position, so this order and the one in up must follow the
    // declaration of ConsoleKeyEvent.
    return {true, repeats, virtualKey, character, modifiers};
}

ConsoleKeyEvent up(std::uint16_t virtualKey, char16_t character, std::uint32_t modifiers = 0) {
    return {false, 1, virtualKey, character, modifiers};
}

Presses pressesFor(const std::vector<ConsoleKeyEvent>& events) {
    // One state serves the whole list, because an event can depend on an earlier one: the first
    // half of a character has to be kept until its second half arrives. It starts fresh on each
    // call, so no case can leave a half behind for the next.
    ConsoleKeyState state;
    std::vector<KeyPress> presses;
    for (const ConsoleKeyEvent& event : events) {
        appendKeyPresses(event, state, presses);
    }
    // Pairs compare with == and are printed by GoogleTest when a case fails.
    Presses result;
    for (const KeyPress& press : presses) {
        result.emplace_back(press.prefix, press.code);
    }
    return result;
}

struct EventCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    std::vector<ConsoleKeyEvent> events;
    Presses presses;
};

class ConsoleKeyEventTest : public ::testing::TestWithParam<EventCase> {};

TEST_P(ConsoleKeyEventTest, GivesTheCodesOfTheSameKeyOnATerminal) {
    EXPECT_EQ(pressesFor(GetParam().events), GetParam().presses);
}

// Letter keys have the code of their ASCII capital. Ctrl+Q is the control character 0x51 & 0x1F =
// 17, which the table expects whether or not the event carries it.
constexpr std::uint16_t LETTER_Q = 0x51;
constexpr std::uint16_t LETTER_X = 0x58;
constexpr std::uint16_t SHIFT_KEY = 0x10;
constexpr std::uint16_t F11 = F1 + 10;
constexpr std::uint16_t PACKET = 0xE7;  // a character typed by other means than its key

// Characters arrive as UTF-16 and leave as UTF-8, one press for each byte. The halves 0xD83D and
// 0xDE00 make 0x10000 + (0x3D << 10) + 0x200 = U+1F600, in bytes F0 9F 98 80, and the key release
// between them must not lose the first half. A second half on its own becomes U+FFFD, EF BF BD.
INSTANTIATE_TEST_SUITE_P(
    Keys, ConsoleKeyEventTest,
    ::testing::Values(
        EventCase{"Letter", {down(0x41, u'a'), up(0x41, u'a')}, {{NONE, 'a'}}},
        EventCase{
            "HeldLetterRepeats", {down(0x41, u'a', 0, 3)}, {{NONE, 'a'}, {NONE, 'a'}, {NONE, 'a'}}},
        EventCase{"Enter", {down(RETURN, u'\r')}, {{NONE, KEY_ENTER}}},
        EventCase{"Backspace", {down(BACKSPACE, 8)}, {{NONE, KEY_BACKSPACE}}},
        EventCase{"CtrlBackspaceGivesDelCharacter",
                  {down(BACKSPACE, 127, CTRL)},
                  {{NONE, KEY_BACKSPACE}}},
        EventCase{"Esc", {down(ESCAPE, 27), up(ESCAPE, 27)}, {{NONE, KEY_ESC}}},
        EventCase{"EscWithoutCharacter", {down(ESCAPE, 0)}, {{NONE, KEY_ESC}}},
        EventCase{"ControlLetterWithCharacter", {down(LETTER_Q, 17, CTRL)}, {{NONE, KEY_CTRL_Q}}},
        EventCase{"ControlLetterWithoutCharacter",
                  {down(LETTER_Q, 0, MODIFIER_RIGHT_CTRL)},
                  {{NONE, KEY_CTRL_Q}}},
        EventCase{"Up", {down(UP, 0)}, {{EXTENDED_KEY_PREFIX, KEY_UP}}},
        EventCase{"CtrlLeftIsLeft", {down(LEFT, 0, CTRL)}, {{EXTENDED_KEY_PREFIX, KEY_LEFT}}},
        EventCase{"ShiftRightIsRight", {down(RIGHT, 0, SHIFT)}, {{EXTENDED_KEY_PREFIX, KEY_RIGHT}}},
        EventCase{"Down", {down(DOWN, 0)}, {{EXTENDED_KEY_PREFIX, KEY_DOWN}}},
        EventCase{"Del", {down(DELETE_KEY, 0)}, {{EXTENDED_KEY_PREFIX, KEY_DEL}}},
        EventCase{"Home", {down(HOME, 0)}, {{EXTENDED_KEY_PREFIX, 71}}},
        EventCase{"End", {down(END, 0)}, {{EXTENDED_KEY_PREFIX, 79}}},
        EventCase{"PageUp", {down(PAGE_UP, 0)}, {{EXTENDED_KEY_PREFIX, 73}}},
        EventCase{"PageDown", {down(PAGE_DOWN, 0)}, {{EXTENDED_KEY_PREFIX, 81}}},
        EventCase{"Insert", {down(INSERT, 0)}, {{EXTENDED_KEY_PREFIX, 82}}},
        EventCase{"F1", {down(F1, 0)}, {{FUNCTION_KEY_PREFIX, 59}}},
        EventCase{"F10", {down(F1 + 9, 0)}, {{FUNCTION_KEY_PREFIX, 68}}},
        EventCase{"F11IsNoKeyOfTheScreens", {down(F11, 0)}, {}},
        EventCase{"ModifierAloneGivesNothing", {down(SHIFT_KEY, 0, SHIFT)}, {}},
        EventCase{"Tab", {down(TAB, u'\t')}, {{NONE, '\t'}}},
        EventCase{"ShiftTabGivesNothing", {down(TAB, u'\t', SHIFT)}, {}},
        EventCase{
            "AltLetterComesAfterEsc", {down(LETTER_X, u'x', ALT)}, {{NONE, KEY_ESC}, {NONE, 'x'}}},
        EventCase{"AltGrCharacterIsText", {down(0x51, u'@', ALT_GR)}, {{NONE, '@'}}},
        EventCase{"AccentedLetterAsUtf8", {down(0xDE, u'\u00e9')}, {{NONE, 0xC3}, {NONE, 0xA9}}},
        EventCase{"ThreeByteCharacter",
                  {down(PACKET, u'\u20ac')},
                  {{NONE, 0xE2}, {NONE, 0x82}, {NONE, 0xAC}}},
        EventCase{"CharacterInTwoHalves",
                  {down(PACKET, 0xD83D), up(PACKET, 0xD83D), down(PACKET, 0xDE00)},
                  {{NONE, 0xF0}, {NONE, 0x9F}, {NONE, 0x98}, {NONE, 0x80}}},
        EventCase{"LoneSecondHalfIsReplaced",
                  {down(PACKET, 0xDE00)},
                  {{NONE, 0xEF}, {NONE, 0xBF}, {NONE, 0xBD}}},
        EventCase{"AltAndDigitsGiveTheCharacterOnAltsRelease",
                  {down(0x62, 0, ALT), up(0x62, 0, ALT), up(console_keys::ALT, u'\u00e9')},
                  {{NONE, 0xC3}, {NONE, 0xA9}}},
        EventCase{"ReleaseOfAnotherKeyGivesNothing", {up(0x41, u'a')}, {}}),
    [](const ::testing::TestParamInfo<EventCase>& param) { return std::string(param.param.name); });

}  // namespace
