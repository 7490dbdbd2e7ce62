#include "TazelKit/TextAccess/WriteRecovery.h"

#include "Platform/Simulated/SimulatedDesktop.h"
#include "TazelKit/Support/Async/VirtualClock.h"
#include "TazelKit/TextAccess/WriteEngine.h"
#include "tests/Common/LogCapture.h"
#include "tests/Common/QtPrinters.h"
#include "tests/Common/TemporaryDefaults.h"

#include <gtest/gtest.h>

namespace tazel {
namespace {

using Recovery = WriteRecovery;
using Action = Recovery::Action;

// The write of the examples: (10, 3) replaced by five units, caret wanted at 15, the user's caret
// at 4 before the write.
const Recovery example{{10, 3}, 5, TextRange{4, 0}, 15};

TEST(WriteRecovery, OwnsTheSelectionsTheWriteOrTheUserMade) {
    struct Row {
        TextRange selection;
        bool owned;
    };
    const Row rows[] = {
        {{10, 0}, true},  // caret at the start of the range
        {{10, 3}, true},  // the old text selected
        {{10, 5}, true},  // the new text selected
        {{15, 0}, true},  // after the new text, and the destination
        {{4, 0}, true},   // the user's own selection from before
        {{10, 4}, false}, // some other length at the start
        {{11, 0}, false}, // inside the range
        {{13, 0}, false}, // after the old text
        {{20, 0}, false}, // elsewhere
        {{4, 2}, false},  // grown from the user's caret
    };
    for (const Row& row : rows) {
        EXPECT_EQ(example.owns(row.selection), row.owned)
            << row.selection.location << "," << row.selection.length;
    }
    const Recovery elsewhere{{10, 3}, 5, std::nullopt, 30};
    EXPECT_TRUE(elsewhere.owns({30, 0})); // the destination alone
    EXPECT_FALSE(elsewhere.owns({4, 0})); // no previous selection to own
}

TEST(WriteRecovery, DecidesWhereTheSelectionGoes) {
    struct Row {
        const char* name;
        Recovery recovery;
        std::optional<TextRange> selected;
        bool rangeReadsExpected;
        bool writtenReadsNew;
        Action expected;
    };
    const Recovery noPrevious{{10, 3}, 5, std::nullopt, 15};
    const Row rows[] = {
        {"no selection", example, std::nullopt, true, false, Action::none},
        {"caret elsewhere, new text in place", example, TextRange{20, 0}, false, true, Action::none},
        {"old text selected, new text in place", example, TextRange{10, 3}, false, true,
         Action::moveToDestination},
        {"already at the destination", example, TextRange{15, 0}, false, true, Action::none},
        {"old text selected and still there", example, TextRange{10, 3}, true, false,
         Action::restorePrevious},
        {"already the user's selection", example, TextRange{4, 0}, true, false, Action::none},
        {"no previous selection", noPrevious, TextRange{10, 3}, true, false, Action::none},
        {"range reads neither text", example, TextRange{10, 3}, false, false, Action::none},
        {"user's selection, new text in place", example, TextRange{4, 0}, false, true,
         Action::moveToDestination},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.recovery.action(row.selected, row.rangeReadsExpected, row.writtenReadsNew),
                  row.expected)
            << row.name;
    }
    EXPECT_EQ(toString(Action::restorePrevious), QStringLiteral("restorePrevious"));
}

// A field of 20 units where (10, 3) reads "abc" and is being replaced by "VWXYZ".
struct RecoveryDesk {
    SimulatedDesktop desktop;
    SimulatedAppPtr app = desktop.addApp(QStringLiteral("com.example.notes"), QStringLiteral("Notes"));
    std::shared_ptr<SimulatedTextElement> field =
        app->addFocusedTextField(QStringLiteral("0123456789abcdefghij"));

    std::shared_ptr<ActiveWrite> activeWrite() {
        return std::make_shared<ActiveWrite>(field->handle(), QStringLiteral("abc"), QStringLiteral("VWXYZ"),
                                             example);
    }
};

TEST(WriteRecovery, RecoveryMovesTheSelectionOfTheField) {
    struct Row {
        const char* name;
        bool newTextLanded;
        TextRange selection;
        Action action;
        TextRange after;
    };
    const Row rows[] = {
        {"not landed: the user's caret comes back", false, {10, 3}, Action::restorePrevious, {4, 0}},
        {"landed: caret to the destination", true, {10, 5}, Action::moveToDestination, {15, 0}},
        {"a selection of someone else stays", true, {2, 6}, Action::none, {2, 6}},
    };
    for (const Row& row : rows) {
        RecoveryDesk desk;
        if (row.newTextLanded) {
            desk.field->setText(QStringLiteral("0123456789VWXYZdefghij"));
        }
        desk.field->setSelection(row.selection);
        EXPECT_EQ(desk.activeWrite()->recover(), row.action) << row.name;
        EXPECT_EQ(desk.field->selection(), row.after) << row.name;
    }
}

// Once a key of the user's has stopped a write, a selection of the write's own is still not left
// behind, but a caret is where the user's typing put it and stays there.
TEST(WriteRecovery, AfterInputOnlyASelectionOfTheWritesOwnIsMoved) {
    struct Row {
        const char* name;
        TextRange selection;
        bool newTextLanded;
        Action action;
        TextRange after;
    };
    const Row rows[] = {
        {"the old text still selected: the user's caret comes back",
         {10, 3},
         false,
         Action::restorePrevious,
         {4, 0}},
        {"the new text selected: collapsed at the destination",
         {10, 5},
         true,
         Action::moveToDestination,
         {15, 0}},
        {"a caret at the start of the range stays", {10, 0}, true, Action::none, {10, 0}},
        {"a caret after the new text stays", {15, 0}, true, Action::none, {15, 0}},
        {"a selection of someone else stays", {2, 6}, true, Action::none, {2, 6}},
    };
    for (const Row& row : rows) {
        RecoveryDesk desk;
        if (row.newTextLanded) {
            desk.field->setText(QStringLiteral("0123456789VWXYZdefghij"));
        }
        desk.field->setSelection(row.selection);
        EXPECT_EQ(desk.activeWrite()->recoverAfterInput(), row.action) << row.name;
        EXPECT_EQ(desk.field->selection(), row.after) << row.name;
    }
}

// The key's callback only marks the write: its engine looks after the selection at its next step.
TEST(WriteRecovery, InterruptionOnlyMarksTheWrite) {
    RecoveryDesk desk;
    desk.field->setSelection({10, 3});
    const auto write = desk.activeWrite();
    test::LogCapture log;
    write->interrupt();
    write->interrupt(); // a second key press changes nothing
    EXPECT_TRUE(write->interrupted);
    EXPECT_EQ(desk.field->selection(), (TextRange{10, 3}));
    EXPECT_TRUE(log.entries().empty());
}

TEST(WriteRecovery, InterruptingWithoutAWriteDoesNothing) {
    test::TemporaryDefaults defaults;
    VirtualClock clock;
    WriteEngine engine(defaults.defaults(), clock);
    ASSERT_FALSE(engine.activeWrite());
    test::LogCapture log;
    engine.interruptActiveWrite();
    EXPECT_TRUE(log.entries().empty());
}

} // namespace
} // namespace tazel
