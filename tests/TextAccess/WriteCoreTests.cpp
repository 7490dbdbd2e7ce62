/*
 * Runs writes through a simulated editor and checks which way of writing was used, how long it
 * took, what was learnt and where the caret ended. The order of ways seen here is direct range
 * replacement for fields with text markers, then the selected text, then the whole value if the
 * options allow it; each is read back until the new text shows or its time runs out. The engine
 * remembers applications that ignore a way and holds a record of the running write in one slot,
 * through which the write can be watched and interrupted. Timed events are queued before the
 * simulated clock is driven past them.
 */
#include "tests/TextAccess/WriteDesk.h"

#include "TazelKit/Support/Async/VirtualClock.h"
#include "TazelKit/TextAccess/WriteRecovery.h"
#include "tests/Common/LogCapture.h"
#include "tests/Common/QtPrinters.h"

#include <gtest/gtest.h>

namespace tazel {
namespace {

using test::Write;
using test::write;
using test::WriteDesk;
using test::writeThrough;
using Case = TextAccessError::Case;
using Kind = SimulatedAccessibility::Call::Kind;

const QString& textAccess = test::textAccessLog;
const QString& original = test::sampleText;
const QString& corrected = test::sampleCorrection;

// A second write into the corrected text: "Hello" becomes "Hallo".
Write secondWrite(bool allowWholeValueFallback) {
    // Both words have five units, so nothing after the range shifts, and caret 5 is the end of the
    // replaced stretch. The call is only valid once the first write is done.
    return {.range = {0, 5},
            .expecting = QStringLiteral("Hello"),
            .with = QStringLiteral("Hallo"),
            .caret = 5,
            .options = {.allowWholeValueFallback = allowWholeValueFallback}};
}

TEST(WriteCore, EachQuirkyEditorGetsTheWayOfWritingThatWorks) {
    struct Row {
        const char* name;
        std::function<void(WriteDesk&)> setUp;
        // The defaults describe a plain success: corrected text, caret at 11, no waiting, nothing
        // learnt and no calls. A row names only what differs, so a call count left out asserts
        // that this way was not used at all.
        bool allowWholeValueFallback = false;
        std::optional<Case> failure{};
        QString text = corrected;
        // 11 is the end of the corrected word. After a whole-value write the caret is expected at
        // 25 instead, the end of the 25-unit text, and a failed write has to bring back the user's
        // 3.
        TextRange selection{11, 0}; // afterwards
        double seconds = 0;
        // The two kinds of learning are checked in different places: this one by asking the
        // engine, the next one in the stored list, which lasts beyond the engine.
        bool learnsDirectIgnored = false;
        bool learnsSelectedIgnored = false;
        qsizetype directReplacements = 0; // calls of "AXReplaceRangeWithText"
        qsizetype selectedTextWrites = 0;
        qsizetype valueWrites = 0;
    };
    // Supporting text markers is what makes the write try the direct replacement first; rows
    // without it start at the selected text.
    const auto markers = [](WriteDesk& desk) { desk.field->setSupportsTextMarkers(true); };
    // The durations add up from the ways that had no effect: 0.52 s for a direct replacement, 0.84
    // s for a selected-text write and 0.60 s for a whole-value write. A way that works at once
    // adds nothing. With delayed updates the time is that of the first read-back after the text
    // lands, so a delay of 0.1 s gives 0.12 s.
    const Row rows[] = {
        {.name = "a plain text area takes the selected-text write",
         .setUp = [](WriteDesk&) {},
         .selectedTextWrites = 1},
        {.name = "a web-style editor takes the direct replacement",
         .setUp = markers,
         .directReplacements = 1},
        {.name = "one without range replacement goes straight to the selected text",
         .setUp =
             [&](WriteDesk& desk) {
                 markers(desk);
                 // The expected count of direct replacements stays 0: the missing ability is
                 // noticed before any call, so no time is lost either.
                 desk.app->quirks.lacksRangeReplacement = true;
             },
         .selectedTextWrites = 1},
        {.name = "synthetic line separators keep the direct replacement away",
         .setUp =
             [&](WriteDesk& desk) {
                 markers(desk);
                 // The separator goes in after the comma, behind the target, and exists only in
                 // the field's value. The expected text is therefore still the plain correction,
                 // but its mere presence rules out the direct replacement.
                 desk.field->insertValueOnlyText(12, QStringLiteral("\n"));
             },
         .selectedTextWrites = 1},
        {.name = "a direct replacement that is ignored is learnt",
         .setUp =
             [&](WriteDesk& desk) {
                 markers(desk);
                 // The call reports no error, so only the read-back can show that nothing changed.
                 // That wait is the 0.52 s, after which the selected-text write succeeds at once.
                 desk.app->quirks.ignoresRangeReplacement = true;
             },
         .seconds = 0.52,
         .learnsDirectIgnored = true,
         .directReplacements = 1,
         .selectedTextWrites = 1},
        {.name = "ignored selected-text writes fall back to the whole value",
         .setUp = [](WriteDesk& desk) { desk.app->quirks.ignoresSelectedTextWrites = true; },
         .allowWholeValueFallback = true,
         .selection = {25, 0},
         .seconds = 0.84,
         .learnsSelectedIgnored = true,
         .selectedTextWrites = 1,
         .valueWrites = 1},
        {.name = "ignored selected-text writes without a fallback fail",
         .setUp = [](WriteDesk& desk) { desk.app->quirks.ignoresSelectedTextWrites = true; },
         .failure = Case::writeVerificationFailed,
         .text = original,
         .selection = {3, 0},
         .seconds = 0.84,
         .learnsSelectedIgnored = true,
         .selectedTextWrites = 1},
        {.name = "an editor whose selection cannot be set is never written at the user's caret",
         .setUp = [](WriteDesk& desk) { desk.app->quirks.ignoresAccessibilityCaret = true; },
         .failure = Case::writeVerificationFailed,
         .text = original,
         .selection = {3, 0},
         .seconds = 0.84,
         .learnsSelectedIgnored = true},
        {.name = "an editor that updates late is read back until the text is there",
         .setUp = [](WriteDesk& desk) { desk.app->quirks.valueUpdateDelay = 0.1; },
         .seconds = 0.12,
         .selectedTextWrites = 1},
        // Later than the selected-text write's own 0.25 s: the field gets up to 0.8 s in all before
        // the write counts as ignored, so that a slow editor is neither failed nor learnt.
        {.name = "an editor that updates later still is waited for and not learnt",
         .setUp = [](WriteDesk& desk) { desk.app->quirks.valueUpdateDelay = 0.3; },
         .seconds = 0.32,
         .selectedTextWrites = 1},
        {.name = "an editor that lies about every success",
         .setUp =
             [&](WriteDesk& desk) {
                 markers(desk);
                 desk.app->quirks.ignoresRangeReplacement = true;
                 desk.app->quirks.ignoresSelectedTextWrites = true;
                 // With all three ways ignored the waits follow one another: 0.52 + 0.84 + 0.60 =
                 // 1.96 s. Each way is tried once and none is repeated.
                 desk.app->quirks.ignoresValueWrites = true;
             },
         .allowWholeValueFallback = true,
         .failure = Case::writeVerificationFailed,
         .text = original,
         .selection = {3, 0},
         .seconds = 1.96,
         .learnsDirectIgnored = true,
         .learnsSelectedIgnored = true,
         .directReplacements = 1,
         .selectedTextWrites = 1,
         .valueWrites = 1},
    };
    for (const Row& row : rows) {
        // Each row needs its own desk, because what one editor teaches the engine would change the
        // ways taken in the next row, and the elapsed time has to start from zero.
        WriteDesk desk(original);
        // The user's caret is put outside the target {6, 5}, so a selection left behind by a
        // failed write would show up as something other than {3, 0}.
        desk.field->setSelection({3, 0});
        row.setUp(desk);
        test::LogCapture log;
        Write call;
        call.options.allowWholeValueFallback = row.allowWholeValueFallback;
        EXPECT_EQ(write(desk, call), row.failure) << row.name;
        EXPECT_EQ(desk.field->text(), row.text) << row.name;
        EXPECT_EQ(desk.field->selection(), row.selection) << row.name;
        EXPECT_NEAR(desk.elapsed(), row.seconds, 0.011) << row.name;
        EXPECT_EQ(desk.engine.appIgnoresDirectReplace(desk.identifier()), row.learnsDirectIgnored)
            << row.name;
        EXPECT_EQ(desk.storedIgnoredApps().contains(desk.identifier()), row.learnsSelectedIgnored)
            << row.name;
        const auto& ax = desk.desktop.accessibility();
        EXPECT_EQ(ax.count(Kind::parameterized, QStringLiteral("AXReplaceRangeWithText")),
                  row.directReplacements)
            << row.name;
        // This may be 0 even when the application is learnt as ignoring such writes: if the range
        // cannot be selected, the text is not sent, since it would land at the user's caret.
        EXPECT_EQ(ax.count(Kind::write, QStringLiteral("AXSelectedText")), row.selectedTextWrites)
            << row.name;
        EXPECT_EQ(ax.count(Kind::write, QStringLiteral("AXValue")), row.valueWrites) << row.name;
        EXPECT_FALSE(desk.engine.activeWrite()) << row.name;
        // The warning has to appear exactly in the failing rows; a write that succeeded through a
        // later way must not log it.
        EXPECT_EQ(
            log.contains(textAccess, QtWarningMsg,
                         QString(QStringLiteral("AX write verification failed in ") + desk.identifier())),
            row.failure.has_value())
            << row.name;
    }
}

TEST(WriteCore, WhatIsLearntSparesLaterWrites) {
    {
        WriteDesk desk(original);
        desk.field->setSupportsTextMarkers(true);
        desk.app->quirks.ignoresRangeReplacement = true;
        test::LogCapture log;
        EXPECT_EQ(write(desk), std::nullopt);
        const double first = desk.elapsed();
        EXPECT_EQ(write(desk, secondWrite(false)), std::nullopt);
        // An exact comparison works because simulated time moves only through waits, and the
        // second write has none.
        EXPECT_EQ(desk.elapsed(), first); // no second wait for the direct replacement
        EXPECT_EQ(desk.field->text(), QStringLiteral("Hallo world, how are you?"));
        // One call over both writes: the second went straight to the selected text.
        EXPECT_EQ(
            desk.desktop.accessibility().count(Kind::parameterized, QStringLiteral("AXReplaceRangeWithText")),
            1);
        const auto messages = log.entries(textAccess);
        // Learning is logged when the application is first recorded, not on each later write that
        // makes use of it.
        EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                                [](const test::LogEntry& entry) {
                                    return entry.message.startsWith(
                                        QStringLiteral("Direct range replacement ignored"));
                                }),
                  1);
    }
    {
        WriteDesk desk(original);
        desk.app->quirks.ignoresSelectedTextWrites = true;
        test::LogCapture log;
        Write call;
        // Both writes need the whole-value fallback. With the selected text ignored, it is the
        // only way left, and without it they would fail.
        call.options.allowWholeValueFallback = true;
        EXPECT_EQ(write(desk, call), std::nullopt);
        EXPECT_EQ(desk.storedIgnoredApps(), QStringList{desk.identifier()});
        const double first = desk.elapsed();
        EXPECT_EQ(write(desk, secondWrite(true)), std::nullopt);
        EXPECT_EQ(desk.elapsed(), first); // the selected-text write is skipped from now on
        // The single selected-text write belongs to the first call; the second begins with the
        // whole value.
        EXPECT_EQ(desk.desktop.accessibility().count(Kind::write, QStringLiteral("AXSelectedText")), 1);
        EXPECT_EQ(desk.storedIgnoredApps(), QStringList{desk.identifier()});
        const auto messages = log.entries(textAccess);
        EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                                [](const test::LogEntry& entry) {
                                    return entry.message.startsWith(QStringLiteral("Remembering that"));
                                }),
                  1);
    }
}

TEST(WriteCore, ApplicationWithoutIdentifierIsNeverRecorded) {
    // No identifier means there is no key under which to remember the application, although the
    // write itself has to work as usual.
    WriteDesk desk(original, std::nullopt);
    desk.field->setSupportsTextMarkers(true);
    desk.app->quirks.ignoresRangeReplacement = true;
    desk.app->quirks.ignoresSelectedTextWrites = true;
    Write call;
    call.options.allowWholeValueFallback = true;
    test::LogCapture log;
    EXPECT_EQ(write(desk, call), std::nullopt);
    EXPECT_EQ(desk.field->text(), corrected);
    // 0.52 s for the ignored direct replacement plus 0.84 s for the ignored selected text; the
    // whole-value write then shows at once.
    EXPECT_NEAR(desk.elapsed(), 1.36, 0.011);
    EXPECT_TRUE(desk.storedIgnoredApps().isEmpty());
    // The log prints a question mark in place of the identifier. Neither that mark nor an empty
    // name may become a key, or unrelated applications without an identifier would share what was
    // learnt.
    EXPECT_FALSE(desk.engine.appIgnoresDirectReplace(QStringLiteral("?")));
    EXPECT_FALSE(desk.engine.appIgnoresDirectReplace(QString()));
    EXPECT_TRUE(log.anyMessageContains(u"Direct range replacement ignored by ?"));
    EXPECT_FALSE(log.anyMessageContains(u"Remembering that"));

    // The next write tries every way again.
    EXPECT_EQ(write(desk, secondWrite(true)), std::nullopt);
    // Twice 1.36 s, because nothing was kept from the first write.
    EXPECT_NEAR(desk.elapsed(), 2.72, 0.011);
    EXPECT_EQ(
        desk.desktop.accessibility().count(Kind::parameterized, QStringLiteral("AXReplaceRangeWithText")), 2);
}

TEST(WriteCore, RememberingAppendsOnceAndOverwritesABadValue) {
    test::TemporaryDefaults defaults;
    const QString key = WriteEngine::selectedTextWriteIgnoredAppsKey;
    // A string where a list is expected: it must neither stop the recording nor survive as an
    // entry.
    defaults->set(key, PlistValue(QStringLiteral("not a list")));
    test::LogCapture log;
    VirtualClock clock;
    {
        WriteEngine engine(defaults.defaults(), clock);
        engine.rememberAppIgnoresSelectedTextWrite(QStringLiteral("com.example.a"));
        engine.rememberAppIgnoresSelectedTextWrite(QStringLiteral("com.example.b"));
        // Already stored, so the list keeps its two entries in the order they came.
        engine.rememberAppIgnoresSelectedTextWrite(QStringLiteral("com.example.a"));
    }
    EXPECT_EQ(defaults->stringArrayForKey(key), (QStringList{"com.example.a", "com.example.b"}));
    // One message for each newly stored application; neither the bad value nor the repeated call
    // adds another.
    EXPECT_EQ(log.entries(textAccess).size(), 2u);
    // What is stored lasts into the next run.
    EXPECT_TRUE(
        WriteEngine(defaults.reopen(), clock).appIgnoresSelectedTextWrite(QStringLiteral("com.example.b")));
}

TEST(WriteCore, StartChecksRefuseWithoutTouchingTheField) {
    struct Row {
        const char* name;
        std::function<void(WriteDesk&, Write&)> setUp;
        std::optional<Case> failure;
    };
    // What matters in the rows below is that a test is given at all. It says yes every time, so a
    // refusal there has to come from the focus checks and not from the answer.
    const auto alwaysTrue = [] { return true; };
    const Row rows[] = {
        {"the application has quit", [](WriteDesk& desk, Write&) { desk.app->quit(); }, Case::focusChanged},
        {"another application is frontmost",
         [](WriteDesk& desk, Write&) {
             desk.desktop.activate(
                 desk.desktop.addApp(QStringLiteral("com.example.other"), QStringLiteral("Other")));
         },
         Case::focusChanged},
        {"this program is frontmost and a continuation test is given",
         [&](WriteDesk& desk, Write& call) {
             desk.desktop.activate(desk.self);
             call.options.shouldContinue = alwaysTrue;
         },
         Case::focusChanged},
        {"another element of the application has the focus",
         [](WriteDesk& desk, Write&) { desk.app->addFocusedTextField(QStringLiteral("search")); },
         Case::focusChanged},
        {"a password field", [](WriteDesk& desk, Write&) { desk.field->setSecure(true); }, Case::secureField},
        {"the range reads something else by one unit",
         [](WriteDesk&, Write& call) { call.expecting = QStringLiteral("wrolt"); }, Case::textChanged},
        {"no focused element can be found and a continuation test is given",
         [&](WriteDesk& desk, Write& call) {
             // The field itself still exists and could be written, but no focused element can be
             // found to compare it with.
             desk.app->focus(nullptr);
             call.options.shouldContinue = alwaysTrue;
         },
         Case::focusChanged},
        {"the continuation test says no",
         [](WriteDesk&, Write& call) { call.options.shouldContinue = [] { return false; }; },
         Case::focusChanged},
    };
    for (const Row& row : rows) {
        WriteDesk desk(original);
        Write call;
        row.setUp(desk, call);
        // Cleared after the set-up so that the counts below cover only what the write does.
        desk.desktop.accessibility().clearCalls();
        EXPECT_EQ(write(desk, call), row.failure) << row.name;
        EXPECT_EQ(desk.field->text(), original) << row.name;
        const auto& ax = desk.desktop.accessibility();
        // The selection counts as touching too: a refused write must not even move the user's
        // caret.
        EXPECT_EQ(ax.count(Kind::write, QStringLiteral("AXSelectedTextRange")) +
                      ax.count(Kind::write, QStringLiteral("AXSelectedText")) +
                      ax.count(Kind::write, QStringLiteral("AXValue")),
                  0)
            << row.name;
        EXPECT_FALSE(desk.engine.activeWrite()) << row.name;
    }
}

TEST(WriteCore, WithoutAContinuationTestTheFocusIsNotAskedAgain) {
    // The same two situations are refused in the start checks when a continuation test is given.
    // Here none is, and the write goes through.
    const std::function<void(WriteDesk&)> setUps[] = {
        [](WriteDesk& desk) { desk.desktop.activate(desk.self); }, // this program is frontmost
        [](WriteDesk& desk) { desk.app->focus(nullptr); },         // no focused element is found
    };
    for (const auto& setUp : setUps) {
        WriteDesk desk(original);
        setUp(desk);
        EXPECT_EQ(write(desk), std::nullopt);
        EXPECT_EQ(desk.field->text(), corrected);
    }
}

TEST(WriteCore, AccessibilityErrorsOfTheSelectedTextWrite) {
    struct Row {
        const char* name;
        std::function<void(WriteDesk&)> setUp;
        QString message;
    };
    const Row rows[] = {
        {"the selection cannot be set",
         [](WriteDesk& desk) {
             // This fails before the text is sent. The error code is turned into a readable
             // message, which is why the payload is compared and not only the case.
             desk.field->failAttribute(QStringLiteral("AXSelectedTextRange"), AXError::cannotComplete);
         },
         "the application is not responding"},
        {"the selected text cannot be set", [](WriteDesk& desk) { desk.field->setEditable(false); },
         "the application did not allow replacing the selected text"},
    };
    for (const Row& row : rows) {
        WriteDesk desk(original);
        desk.field->setSelection({3, 0});
        row.setUp(desk);
        std::optional<TextAccessError> failure;
        desk.run([&]() -> Task<void> {
            // The fallback is allowed on purpose. An accessibility error ends the write at once,
            // unlike a write that is silently ignored, so the whole value must stay untouched.
            WriteOptions options{.allowWholeValueFallback = true};
            try {
                co_await desk.provider.writeCore({6, 5}, QStringLiteral("wrold"), QStringLiteral("world"),
                                                 desk.field->handle(), desk.app->processIdentifier(), 11,
                                                 std::move(options));
            } catch (const TextAccessError& error) {
                failure = error;
            }
        });
        ASSERT_TRUE(failure) << row.name;
        EXPECT_EQ(failure->errorCase(), Case::accessibility) << row.name;
        EXPECT_EQ(failure->payload(), row.message) << row.name;
        EXPECT_EQ(desk.field->text(), original) << row.name;
        EXPECT_EQ(desk.desktop.accessibility().count(Kind::write, QStringLiteral("AXValue")), 0) << row.name;
        EXPECT_FALSE(desk.engine.activeWrite()) << row.name;
    }
    // The error exit puts the user's caret back when the selection was moved.
    WriteDesk desk(original);
    desk.field->setSelection({3, 0});
    // Selecting the range still works on a read-only field; the refusal comes only when the text
    // is set. By then the selection has moved and has to be restored.
    desk.field->setEditable(false);
    EXPECT_EQ(write(desk), Case::accessibility);
    EXPECT_EQ(desk.field->selection(), (TextRange{3, 0}));
}

TEST(WriteCore, PublishesTheWriteWhileItRuns) {
    WriteDesk desk(original);
    desk.field->setSelection({3, 0});
    // The delay holds the write open until 0.1 s, so the event at 0.05 s finds it in the middle of
    // its read-back.
    desk.app->quirks.valueUpdateDelay = 0.1;
    // Shared ownership keeps the record readable after the write has ended and emptied the slot.
    std::shared_ptr<ActiveWrite> seen;
    desk.events.emplace(0.05, [&] { seen = desk.engine.activeWrite(); });
    EXPECT_EQ(write(desk), std::nullopt);
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->expected, QStringLiteral("wrold"));
    EXPECT_EQ(seen->newText, QStringLiteral("world"));
    // The record carries what is needed to repair the caret: the target range, the user's
    // selection {3, 0} from before the write and the wanted caret 11.
    EXPECT_EQ(seen->recovery, (WriteRecovery{{6, 5}, 5, TextRange{3, 0}, 11}));
    EXPECT_FALSE(seen->interrupted);
    EXPECT_FALSE(desk.engine.activeWrite());
}

TEST(WriteCore, TextChangedElsewhereKeepsTheWriteFromBeingConfirmed) {
    // The new text lands late, and meanwhile the application adds a unit at the end of the field:
    // the written stretch reads right, but the field's length is not the one predicted.
    WriteDesk desk(original);
    desk.field->setSelection({3, 0});
    desk.app->quirks.valueUpdateDelay = 0.1;
    // 25 is the end of the text. The predicted length is 25 - 5 + 5 = 25, but the field ends up
    // with 26 units.
    desk.events.emplace(0.05, [&] { desk.field->replace({25, 0}, QStringLiteral("!"), false); });
    Write call;
    call.options.allowWholeValueFallback = true;
    EXPECT_EQ(write(desk, call), Case::writeVerificationFailed);
    EXPECT_EQ(desk.field->text(), QStringLiteral("Hello world, how are you?!"));
    // Far below the 0.84 s of an ignored write: once the range no longer reads "wrold", waiting
    // longer for the write to take effect is pointless.
    EXPECT_NEAR(desk.elapsed(), 0.28, 0.011);
    EXPECT_TRUE(desk.storedIgnoredApps().isEmpty()); // the range no longer reads the old text: nothing learnt
    // No whole-value write follows although it is allowed, because the correction is already in
    // the field.
    EXPECT_EQ(desk.desktop.accessibility().count(Kind::write, QStringLiteral("AXValue")), 0);
}

TEST(WriteCore, TheReadBackWatchesTheEightUnitsAfterTheRange) {
    // A value of 20 units whose (5, 5) becomes 7 units; the new text lands late, and meanwhile the
    // application replaces one unit further on (the length stays): a change among the eight units
    // that followed the range keeps the write from being confirmed, one beyond them does not.
    struct Row {
        const char* name;
        qsizetype changed; // in the value before the write
        std::optional<Case> failure;
    };
    // The range ends at 5 + 5 = 10, so the eight watched units are 10 to 17, "klmnopqr". Unit 18,
    // the "s", is the first one outside.
    const Row rows[] = {
        {"the last of the eight units", 17, Case::writeVerificationFailed},
        {"the first unit after them", 18, std::nullopt},
    };
    for (const Row& row : rows) {
        WriteDesk desk(QStringLiteral("abcdeFGHIJklmnopqrst"));
        desk.field->setSelection({0, 0});
        desk.app->quirks.valueUpdateDelay = 0.1;
        // Runs before the new text lands at 0.1 s, so the position still refers to the old value.
        // The index is copied into the event.
        desk.events.emplace(0.05, [&desk, at = row.changed] {
            desk.field->replace({at, 1}, QStringLiteral("#"), false);
        });
        Write call;
        call.range = {5, 5};
        call.expecting = QStringLiteral("FGHIJ");
        call.with = QStringLiteral("1234567");
        // The end of the new text: 5 + 7.
        call.caret = 12;
        EXPECT_EQ(write(desk, call), row.failure) << row.name;
        QString expected = QStringLiteral("abcdeFGHIJklmnopqrst");
        // The "#" has to go in first, while positions are those of the old value. The replacement
        // then makes the text two units longer and moves 17 to 19.
        expected.replace(row.changed, 1, QStringLiteral("#"));
        expected.replace(5, 5, QStringLiteral("1234567"));
        EXPECT_EQ(desk.field->text(), expected) << row.name;
    }
}

TEST(WriteCore, ContinuationTestTurningFalseStopsEveryLaterWay) {
    WriteDesk desk(original);
    desk.field->setSelection({3, 0});
    desk.field->setSupportsTextMarkers(true);
    desk.app->quirks.ignoresRangeReplacement = true;
    bool goOn = true;
    // At 0.2 s the direct replacement is still being read back, so the answer changes between two
    // ways of writing and not at the start.
    desk.events.emplace(0.2, [&] { goOn = false; });
    Write call;
    call.options.shouldContinue = [&goOn] { return goOn; };
    call.options.allowWholeValueFallback = true;
    EXPECT_EQ(write(desk, call), Case::writeVerificationFailed);
    EXPECT_NEAR(desk.elapsed(), 0.52, 0.011); // the running verification ends, nothing follows
    EXPECT_EQ(desk.field->text(), original);
    EXPECT_EQ(desk.field->selection(), (TextRange{3, 0}));
    // The direct replacement did have no effect, but a write that was stopped is no basis for
    // remembering anything about the application.
    EXPECT_FALSE(desk.engine.appIgnoresDirectReplace(desk.identifier()));
    const auto& ax = desk.desktop.accessibility();
    EXPECT_EQ(ax.count(Kind::write, QStringLiteral("AXSelectedText")), 0);
    EXPECT_EQ(ax.count(Kind::write, QStringLiteral("AXValue")), 0);
}

TEST(WriteCore, CancellationEndsTheWaits) {
    {
        // During a verification: nothing more is written and nothing learnt.
        WriteDesk desk(original);
        desk.field->setSelection({3, 0});
        desk.app->quirks.ignoresSelectedTextWrites = true;
        Write call;
        call.options.allowWholeValueFallback = true;
        std::optional<Case> failure;
        const auto handle = spawn([&]() -> Task<void> {
            WriteOptions options{.allowWholeValueFallback = true};
            try {
                co_await desk.provider.writeCore(call.range, call.expecting, call.with, desk.field->handle(),
                                                 desk.app->processIdentifier(), call.caret,
                                                 std::move(options));
            } catch (const TextAccessError& error) {
                failure = error.errorCase();
            }
        });
        desk.events.emplace(0.1, [&] { handle.cancel(); });
        desk.drive(handle);
        // Cancelling during the read-back ends in the ordinary verification failure and not in a
        // CancellationError, which would pass by the handler above.
        EXPECT_EQ(failure, Case::writeVerificationFailed);
        // The wait stops with the cancellation instead of running on to 0.84 s.
        EXPECT_NEAR(desk.elapsed(), 0.1, 0.011);
        EXPECT_TRUE(desk.storedIgnoredApps().isEmpty());
        EXPECT_EQ(desk.desktop.accessibility().count(Kind::write, QStringLiteral("AXValue")), 0);
        EXPECT_EQ(desk.field->selection(), (TextRange{3, 0}));
        EXPECT_FALSE(desk.engine.activeWrite());
    }
    {
        // During the refocus wait, before anything is registered.
        WriteDesk desk(original);
        // With no focused element the write first waits for the focus to return. Left alone it
        // would go on and succeed without a continuation test, so the failure below is due to the
        // cancellation.
        desk.app->focus(nullptr);
        std::optional<Case> failure;
        const auto handle = spawn([&]() -> Task<void> {
            try {
                co_await desk.provider.writeCore({6, 5}, QStringLiteral("wrold"), QStringLiteral("world"),
                                                 desk.field->handle(), desk.app->processIdentifier(), 11, {});
            } catch (const TextAccessError& error) {
                failure = error.errorCase();
            }
        });
        desk.events.emplace(0.03, [&] { handle.cancel(); });
        desk.drive(handle);
        EXPECT_EQ(failure, Case::focusChanged);
        EXPECT_NEAR(desk.elapsed(), 0.03, 0.006);
        EXPECT_EQ(desk.field->text(), original);
    }
}

TEST(WriteCore, KeyPressDuringAFailingVerificationStopsTheWrite) {
    WriteDesk desk(original);
    TypingGuard guard = desk.typingGuard();
    // The guard has to be running before the first key arrives; it is what counts the user's
    // interruptions.
    ASSERT_TRUE(guard.begin());
    desk.field->setSelection({3, 0});
    desk.app->quirks.ignoresSelectedTextWrites = true;
    desk.events.emplace(0.1, [&] { desk.desktop.userTypes(QStringLiteral("x")); });
    // The second key checks that an interruption already dealt with is not handled again: the
    // guard counts two, the log holds one message.
    desk.events.emplace(0.15, [&] { desk.desktop.userTypes(QStringLiteral("y")); });
    test::LogCapture log;
    Write call;
    call.options.allowWholeValueFallback = true;
    EXPECT_EQ(write(desk, call), Case::writeVerificationFailed);
    guard.end();
    EXPECT_EQ(guard.interruptions(), 2);
    // The "x" goes in at 3 and the "y" at 4, which leaves the caret at 5. Moving the caret back to
    // 3 would pull it away from under the user's typing.
    EXPECT_EQ(desk.field->text(), QStringLiteral("Helxylo wrold, how are you?")); // only the user's keys
    EXPECT_EQ(desk.field->selection(), (TextRange{5, 0}));
    // A whole-value write at this point would risk overwriting the two typed letters, so the
    // allowed fallback is not used.
    EXPECT_EQ(desk.desktop.accessibility().count(Kind::write, QStringLiteral("AXValue")), 0);
    EXPECT_TRUE(desk.storedIgnoredApps().isEmpty());
    const auto messages = log.entries(textAccess);
    EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                            [](const test::LogEntry& entry) {
                                return entry.message ==
                                       QStringLiteral("Write interrupted by input; caret recovery: none");
                            }),
              1);
    EXPECT_FALSE(desk.engine.activeWrite());
}

TEST(WriteCore, KeyPressAfterTheTextLandedLeavesTheCaretToTheUserAndTheWriteSucceeds) {
    WriteDesk desk(original);
    TypingGuard guard = desk.typingGuard();
    ASSERT_TRUE(guard.begin());
    desk.field->setSelection({3, 0});
    desk.app->quirks.valueUpdateDelay = 0.1;
    // The text lands at 0.1; the user's right arrow at 0.105 comes before the next read-back.
    desk.events.emplace(0.105, [&] { desk.desktop.userPressesKey(SimulatedKey::rightArrow); });
    test::LogCapture log;
    // The key does not turn the write into a failure: the text is in place, and only the caret
    // placement is given up.
    EXPECT_EQ(write(desk), std::nullopt);
    guard.end();
    EXPECT_EQ(desk.field->text(), corrected);
    // The user's caret (3, given back when the selected-text write did not show at once) moved on
    // by the arrow; after the user's key the engine moves the caret no more.
    EXPECT_EQ(desk.field->selection(), (TextRange{4, 0}));
    EXPECT_TRUE(log.contains(textAccess, QtInfoMsg, u"Write interrupted by input; caret recovery: none"));
    EXPECT_TRUE(desk.desktop.keyboard().posted().empty());
}

TEST(WriteCore, TheNewestWriteOwnsTheSlot) {
    WriteDesk desk(original);
    // Both writes have to overlap: each waits about 0.1 s for its text, and the second starts 0.03
    // s after the first.
    desk.app->quirks.valueUpdateDelay = 0.1;
    const auto second = desk.app->addWindow(QStringLiteral("Other"))
                            ->addTextElement(QStringLiteral("AXTextArea"), QStringLiteral("abc"));
    std::shared_ptr<ActiveWrite> first;
    std::shared_ptr<ActiveWrite> published;
    const auto one = spawn([&]() -> Task<void> {
        co_await desk.provider.writeCore({6, 5}, QStringLiteral("wrold"), QStringLiteral("world"),
                                         desk.field->handle(), desk.app->processIdentifier(), 11, {});
    });
    desk.events.emplace(0.02, [&] {
        first = desk.engine.activeWrite();
        // The second write would be refused if its field did not have the focus. The first has
        // already passed its start checks and is only reading back.
        desk.app->focus(second);
    });
    // Declared outside the event because the task is started there but checked and driven to its
    // end further down.
    TaskHandle<void> two;
    desk.events.emplace(0.03, [&] {
        two = spawn([&]() -> Task<void> {
            co_await desk.provider.writeCore({0, 1}, QStringLiteral("a"), QStringLiteral("A"),
                                             second->handle(), desk.app->processIdentifier(), 1, {});
        });
    });
    desk.events.emplace(0.035, [&] { published = desk.engine.activeWrite(); });
    // Returns when the first write is done, at about 0.12 s. The second text lands only around
    // 0.13 s, so that write is still open.
    desk.drive(one);
    ASSERT_TRUE(first);
    ASSERT_TRUE(published);
    EXPECT_NE(first, published);
    EXPECT_EQ(published->newText, QStringLiteral("A"));
    // The older write has ended while the newer one still runs: the slot keeps the newer record.
    ASSERT_FALSE(two.isFinished());
    // A finishing write may empty the slot only if its own record is still in it. Otherwise the
    // newer write could no longer be seen or interrupted.
    EXPECT_EQ(desk.engine.activeWrite(), published);
    desk.drive(two);
    EXPECT_EQ(desk.field->text(), corrected);
    EXPECT_EQ(second->text(), QStringLiteral("Abc"));
    EXPECT_FALSE(desk.engine.activeWrite());
}

// The program's providers share one engine: the write that one of them runs is the one every
// provider sees and interrupts, and what one of them learns about an editor spares the others.
TEST(WriteCore, ProvidersOverOneEngineShareTheWriteAndWhatIsLearnt) {
    {
        WriteDesk desk(original);
        // Built on the desk's own engine; a provider with a separate engine would share neither
        // the slot nor the learnt applications.
        AXTextProvider other(desk.desktop.platform(), desk.keystrokes, desk.desktop.pasteboard(),
                             desk.engine);
        desk.field->setSelection({3, 0});
        desk.app->quirks.ignoresSelectedTextWrites = true;
        std::shared_ptr<AXTextProvider::ActiveWrite> seen;
        desk.events.emplace(0.1, [&] {
            seen = desk.provider.activeWrite();
            // The write runs through the other provider, and the desk's provider interrupts it by
            // way of the shared slot.
            desk.provider.interruptActiveWrite();
        });
        EXPECT_EQ(writeThrough(desk, other, {}), Case::writeVerificationFailed);
        ASSERT_TRUE(seen);
        EXPECT_EQ(seen->newText, QStringLiteral("world"));
        // The flag is set on the very record the running write holds, which is how the
        // interruption reaches it.
        EXPECT_TRUE(seen->interrupted);
        EXPECT_EQ(desk.field->text(), original);
        EXPECT_FALSE(desk.provider.activeWrite());
        EXPECT_TRUE(desk.storedIgnoredApps().isEmpty()); // an interrupted write learns nothing
    }
    {
        WriteDesk desk(original);
        AXTextProvider other(desk.desktop.platform(), desk.keystrokes, desk.desktop.pasteboard(),
                             desk.engine);
        desk.field->setSupportsTextMarkers(true);
        desk.app->quirks.ignoresRangeReplacement = true;
        desk.app->quirks.ignoresSelectedTextWrites = true;
        // Both ways before the whole value are ignored, so this first write learns two things at
        // once and still succeeds through the fallback.
        Write call;
        call.options.allowWholeValueFallback = true;
        EXPECT_EQ(writeThrough(desk, other, call), std::nullopt);
        // Asked of the provider that did not run the write.
        EXPECT_TRUE(desk.provider.appIgnoresSelectedTextWrite(desk.identifier()));
        const double first = desk.elapsed();
        EXPECT_EQ(write(desk, secondWrite(true)), std::nullopt);
        EXPECT_EQ(desk.elapsed(), first); // neither ignored way is waited for again
        EXPECT_EQ(desk.field->text(), QStringLiteral("Hallo world, how are you?"));
        EXPECT_EQ(
            desk.desktop.accessibility().count(Kind::parameterized, QStringLiteral("AXReplaceRangeWithText")),
            1);
        // The counts cover both providers: one attempt of each ignored way, made by the first
        // write alone.
        EXPECT_EQ(desk.desktop.accessibility().count(Kind::write, QStringLiteral("AXSelectedText")), 1);
    }
}

} // namespace
} // namespace tazel
