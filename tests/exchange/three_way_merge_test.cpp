// The decision for one linked contact, every row of the merge: which side changed since the
// texts both last agreed on, what is written where, and the fields both changed, named.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "exchange/three_way_merge.h"

namespace {

// Gives decideLinkedContact the book's texts, the card's texts and the texts last agreed on, and
// checks the whole decision it returns. Each MergeCase row runs as its own test through the
// parameterized fixture, and AGREED is the shared base both sides are compared with. To read a
// row, look for the fields where each side differs from Ann, Lee, 5550101; a side without a value
// was deleted.
const ContactTexts AGREED = {"Ann", "Lee", "5550101"};

// Rows fill this by position, inputs first and then what is expected, so the order of the fields
// must match every row below. The two flags at the end would swap without a compile error.
struct MergeCase {
    // Becomes the end of the test's name, so it must be unique among the rows and hold only
    // characters GoogleTest accepts there, with no spaces.
    const char* name;
    std::optional<ContactTexts> book;  // none: the contact was deleted
    std::optional<ContactTexts> card;  // none: the card file is gone
    LinkAction action;
    ContactTexts texts;  // what both hold after it
    // Each entry holds the field's index, the book's text and then the card's: {2, "5550111",
    // "5550199"} is the number, where the card's text was kept.
    std::vector<FieldConflict> conflicts;
    // Removing the card file counts as writing it, as the RemoveCard row shows; deleting the
    // contact likewise counts for writesBook.
    bool writesCard;
    bool writesBook;
};

class ThreeWayMergeTest : public ::testing::TestWithParam<MergeCase> {};

TEST_P(ThreeWayMergeTest, DecidesWhatEachSideTakes) {
    const MergeCase& c = GetParam();
    // Book and card have the same type, so swapping them would compile and turn the decision
    // round.
    const LinkDecision decision = decideLinkedContact(c.book, c.card, AGREED);
    EXPECT_EQ(decision.action, c.action);
    EXPECT_EQ(decision.texts, c.texts);
    // A field is a conflict only if both sides changed it and to different texts. With Anne, Lee,
    // 5550111 against Ann, Day, 5550199, each name changed on one side alone, so just field 2 is
    // named.
    EXPECT_EQ(decision.conflicts, c.conflicts);
    // A side is written only if it does not hold the outcome yet. When every field changed on both
    // sides the card wins them all, so the card is left alone although the action is MergeFields.
    EXPECT_EQ(decision.writesCard, c.writesCard);
    EXPECT_EQ(decision.writesBook, c.writesBook);
}

// The last five rows cover deletions. A deletion is carried over only if the other side still
// equals AGREED; a changed side wins and the deleted one is made again, so no edit is lost. With
// both gone, only the link is left to forget.
INSTANTIATE_TEST_SUITE_P(
    Rows, ThreeWayMergeTest,
    ::testing::Values(
        MergeCase{"NeitherChanged", AGREED, AGREED, LinkAction::Nothing, AGREED, {}, false, false},
        MergeCase{"BothChangedAlike",
                  ContactTexts{"Ann", "Day", "5550101"},
                  ContactTexts{"Ann", "Day", "5550101"},
                  LinkAction::Nothing,
                  {"Ann", "Day", "5550101"},
                  {},
                  false,
                  false},
        MergeCase{"OnlyTheBookChanged",
                  ContactTexts{"Anne", "Lee", "-"},
                  AGREED,
                  LinkAction::PatchCard,
                  {"Anne", "Lee", "-"},
                  {},
                  true,
                  false},
        MergeCase{"OnlyTheCardChanged",
                  AGREED,
                  ContactTexts{"Ann", "Lee", "5550199"},
                  LinkAction::TakeCard,
                  {"Ann", "Lee", "5550199"},
                  {},
                  false,
                  true},
        MergeCase{"BothChangedOtherFields",
                  ContactTexts{"Anne", "Lee", "5550101"},
                  ContactTexts{"Ann", "Lee", "5550199"},
                  LinkAction::MergeFields,
                  {"Anne", "Lee", "5550199"},
                  {},
                  true,
                  true},
        MergeCase{"BothChangedOneFieldTheCardWinsAndTheBooksIsNamed",
                  ContactTexts{"Anne", "Lee", "5550111"},
                  ContactTexts{"Ann", "Day", "5550199"},
                  LinkAction::MergeFields,
                  {"Anne", "Day", "5550199"},
                  {FieldConflict{2, "5550111", "5550199"}},
                  true,
                  true},
        MergeCase{
            "EveryFieldChangedOnBothSides",
            ContactTexts{"A", "B", "1"},
            ContactTexts{"X", "Y", "2"},
            LinkAction::MergeFields,
            {"X", "Y", "2"},
            {FieldConflict{0, "A", "X"}, FieldConflict{1, "B", "Y"}, FieldConflict{2, "1", "2"}},
            false,
            true},
        MergeCase{"BothChangedOneFieldAlikeAndAnotherApart",
                  ContactTexts{"Anne", "Day", "5550101"},
                  ContactTexts{"Anne", "Lee", "-"},
                  LinkAction::MergeFields,
                  {"Anne", "Day", "-"},
                  {},
                  true,
                  true},
        MergeCase{"CardDeletedContactUnchanged",
                  AGREED,
                  std::nullopt,
                  LinkAction::DeleteContact,
                  ContactTexts{},
                  {},
                  false,
                  true},
        MergeCase{"CardDeletedContactChanged",
                  ContactTexts{"Ann", "Lee", "5550123"},
                  std::nullopt,
                  LinkAction::WriteCardAgain,
                  {"Ann", "Lee", "5550123"},
                  {},
                  true,
                  false},
        MergeCase{"ContactDeletedCardUnchanged",
                  std::nullopt,
                  AGREED,
                  LinkAction::RemoveCard,
                  ContactTexts{},
                  {},
                  true,
                  false},
        MergeCase{"ContactDeletedCardChanged",
                  std::nullopt,
                  ContactTexts{"Ann", "Lee-Day", "5550101"},
                  LinkAction::BringContactBack,
                  {"Ann", "Lee-Day", "5550101"},
                  {},
                  false,
                  true},
        MergeCase{"BothDeleted",
                  std::nullopt,
                  std::nullopt,
                  LinkAction::ForgetLink,
                  ContactTexts{},
                  {},
                  false,
                  false}),
    [](const ::testing::TestParamInfo<MergeCase>& row) { return std::string(row.param.name); });

}  // namespace
