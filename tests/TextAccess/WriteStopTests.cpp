// Where a write stops: at a key of the user's, and at a way of writing the application did not
// answer in time. Either way the field is left whole and the write reports only what it verified.

#include "tests/TextAccess/WriteDesk.h"

#include "tests/Common/LogCapture.h"
#include "tests/Common/QtPrinters.h"

#include <gtest/gtest.h>

namespace tazel {
namespace {

using test::write;
using test::WriteDesk;
using Case = TextAccessError::Case;
using Kind = SimulatedAccessibility::Call::Kind;

const QString& original = test::sampleText;
const QString& corrected = test::sampleCorrection;

// A way of writing that the application carries out but answers too late may still land: trying
// another way would write twice. The write verifies what the field shows and tries nothing else.
TEST(UnansweredWrite, NoOtherWayIsTriedAndOnlyWhatReadsBackIsReported) {
    struct Row {
        const char* name;
        const char* attribute; // whose write goes unanswered
        bool markers;          // an editor that prefers the direct replacement
        double landsAfter;     // seconds; the text never lands when negative
        std::optional<Case> failure;
    };
    const Row rows[] = {
        {"a selected-text write that lands", "AXSelectedText", false, 0.1, std::nullopt},
        {"a selected-text write that never lands", "AXSelectedText", false, -1,
         Case::writeVerificationFailed},
        {"a direct replacement that lands", "AXReplaceRangeWithText", true, 0.1, std::nullopt},
        {"a direct replacement that never lands", "AXReplaceRangeWithText", true, -1,
         Case::writeVerificationFailed},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WriteDesk desk(original);
        desk.field->setSelection({25, 0});
        desk.field->setSupportsTextMarkers(row.markers);
        desk.app->quirks.unansweredWrites = {QString::fromLatin1(row.attribute)};
        if (row.landsAfter >= 0) {
            desk.app->quirks.valueUpdateDelay = row.landsAfter;
        } else {
            desk.app->quirks.ignoresSelectedTextWrites = true;
            desk.app->quirks.ignoresRangeReplacement = true;
        }
        WriteOptions options{.allowWholeValueFallback = true, .allowPasteFallback = true};
        EXPECT_EQ(write(desk, {.options = options}), row.failure);
        EXPECT_EQ(desk.field->text(), row.failure ? original : corrected);
        EXPECT_EQ(desk.desktop.accessibility().count(Kind::write, QStringLiteral("AXValue")), 0);
        EXPECT_TRUE(desk.desktop.keyboard().posted().empty()) << "no paste";
        EXPECT_TRUE(desk.storedIgnoredApps().isEmpty());
        EXPECT_FALSE(desk.engine.activeWrite());
    }
}

// A field whose application does not answer is not one that changed: the write says so.
TEST(UnansweredWrite, ARangeThatIsNotAnsweredIsNotAChangedText) {
    WriteDesk desk(original);
    desk.app->quirks.unansweredReads = {QStringLiteral("AXStringForRange")};
    EXPECT_EQ(test::writeError(desk), TextAccessError::notResponding());
    EXPECT_EQ(desk.field->text(), original);
}

// A key of the user's stops a write before its next step: a diff writes no further hunk, and a
// write whose text has landed succeeds without moving the caret the user's typing put.
TEST(UserTyping, AKeyBetweenTwoHunksStopsTheDiffWhereItIs) {
    WriteDesk desk(QStringLiteral("Teh quick brwon fox"));
    desk.field->setSelection({19, 0});
    desk.app->quirks.valueUpdateDelay = 0.05; // each word takes a moment to land
    // The last word is written first; the user types while it lands.
    desk.events.emplace(0.02, [&] { desk.desktop.userTypes(QStringLiteral("!")); });
    const AXTextProvider::DiffApplication diff = desk.run([&]() -> Task<AXTextProvider::DiffApplication> {
        co_return co_await desk.provider.applyDiff(QStringLiteral("Teh quick brwon fox"),
                                                   QStringLiteral("The quick brown fox"), 0, desk.element,
                                                   desk.pid(), 19, {});
    });
    EXPECT_EQ(diff.applied, 1);
    EXPECT_FALSE(diff.completed);
    EXPECT_EQ(diff.appliedText, QStringLiteral("Teh quick brown fox"));
    EXPECT_EQ(desk.field->text(), QStringLiteral("Teh quick brown fox!"));
    EXPECT_EQ(desk.field->selection(), (TextRange{20, 0})) << "the caret stays after the user's key";
}

// A key that reached the application before the program heard it moved the user's caret after the
// caret the write was given had been read: each word lands, and the caret stays where the key put
// it, never back where it was read, so the user's next key follows the last one.
TEST(UserTyping, AKeyNotYetHeardKeepsTheCaretItMoved) {
    const QString typed = QStringLiteral("Teh quick brwon fox");
    for (const bool delayed : {false, true}) {
        SCOPED_TRACE(delayed ? "the words land late" : "the words land at once");
        WriteDesk desk(typed);
        desk.field->setSelection({19, 0});
        if (delayed) {
            desk.app->quirks.valueUpdateDelay = 0.05;
        }
        desk.field->typeText(QStringLiteral("!")); // in the field, not yet on the program's keyboard
        const AXTextProvider::DiffApplication diff = desk.run([&]() -> Task<AXTextProvider::DiffApplication> {
            co_return co_await desk.provider.applyDiff(typed, QStringLiteral("The quick brown fox"), 0,
                                                       desk.element, desk.pid(), 19, {});
        });
        EXPECT_TRUE(diff.completed);
        EXPECT_EQ(desk.field->text(), QStringLiteral("The quick brown fox!"));
        EXPECT_EQ(desk.field->selection(), (TextRange{20, 0}));
        EXPECT_TRUE(desk.desktop.keyboard().posted().empty()) << "no caret keys";
    }
}

TEST(UserTyping, AWriteThatLandedSucceedsAndLeavesTheCaretToTheUser) {
    WriteDesk desk(original);
    desk.field->setSelection({25, 0});
    desk.app->quirks.valueUpdateDelay = 0.1;
    desk.events.emplace(0.05, [&] { desk.desktop.userTypes(QStringLiteral("!")); });
    test::LogCapture log;
    EXPECT_EQ(write(desk), std::nullopt);
    EXPECT_EQ(desk.field->text(), corrected + QStringLiteral("!"));
    EXPECT_EQ(desk.field->selection(), (TextRange{26, 0}));
    EXPECT_TRUE(desk.desktop.keyboard().posted().empty()) << "no caret keys";
    EXPECT_TRUE(
        log.contains(test::textAccessLog, QtInfoMsg, u"Write interrupted by input; caret recovery: none"));
}

// The user typing in the field as a write starts changes its text and moves no focus: the write says
// the text changed, whether it is a write of its own or the first hunk of a diff.
TEST(UserTyping, AKeyAsTheWriteStartsIsAChangedTextNotAFocusChange) {
    for (const bool diff : {false, true}) {
        SCOPED_TRACE(diff ? "a diff" : "a single write");
        WriteDesk desk(original);
        desk.field->setSelection({25, 0});
        // The field reports that it lost the focus: the write gives it back and waits a moment, in
        // which the user types.
        desk.app->focus(nullptr);
        desk.events.emplace(0.03, [&] { desk.desktop.userTypes(QStringLiteral("!")); });
        std::optional<Case> failure;
        desk.run([&]() -> Task<void> {
            try {
                if (diff) {
                    WriteOptions options{.allowPasteFallback = true};
                    co_await desk.provider.applyDiff(original, corrected, 0, desk.element, desk.pid(), 25,
                                                     std::move(options));
                } else {
                    co_await desk.provider.writeCore({6, 5}, QStringLiteral("wrold"), QStringLiteral("world"),
                                                     desk.field->handle(), desk.pid(), 11, {});
                }
            } catch (const TextAccessError& error) {
                failure = error.errorCase();
            }
        });
        EXPECT_EQ(failure, Case::textChanged);
        EXPECT_EQ(desk.field->text(), original + QStringLiteral("!"));
    }
}

} // namespace
} // namespace tazel
