/*
 * Checks the functions of WritePrimitives one at a time against a simulated text field, without
 * going through the engine's own write. Most tests are tables: a row prepares a fresh desk, one
 * primitive runs on it, and its answer is compared together with whatever it left behind, such as
 * field text, log messages or focus. The primitives that wait are coroutines, run through the
 * desk, which moves a virtual clock in 5 ms steps, so durations can be asserted without real
 * waiting. The others are called directly and answer at once.
 */
#include "tests/TextAccess/WriteDesk.h"

#include "TazelKit/TextAccess/WritePrimitives.h"
#include "tests/Common/LogCapture.h"
#include "tests/Common/QtPrinters.h"

#include <gtest/gtest.h>

namespace tazel {
namespace {

using test::WriteDesk;

const QString& textAccess = test::textAccessLog;

// The field holds "abcdefghij", so range {2, 3} reads "cde", the text after it starts with "fgh"
// and the whole is 10 long. The rows spoil one of these facts at a time, or delay it.
TEST(VerifyWrite, ReadsBackUntilTheTextIsInPlaceOrTimeRunsOut) {
    struct Row {
        const char* name;
        TextRange range;
        QString expected;
        QString tail;
        std::optional<qsizetype> total;
        std::function<void(WriteDesk&)> setUp;
        bool verified;
        // Virtual seconds: 0 when the first reading already fits, 0.2 when the whole time limit
        // given to verifyWrite below is used up.
        double seconds; // how long it took
        // The message belongs to a range that could not be read at all. A readable range with the
        // wrong tail or length also fails, but without it.
        bool unreadableMessage;
    };
    const auto none = [](WriteDesk&) {};
    const Row rows[] = {
        {"in place at once", {2, 3}, "cde", "fgh", 10, none, true, 0, false},
        {"a tail that no longer follows", {2, 3}, "cde", "xyz", 10, none, false, 0.2, false},
        {"the value's length differs", {2, 3}, "cde", "fgh", 11, none, false, 0.2, false},
        {"an unreadable value leaves the stretch to decide",
         {2, 3},
         "cde",
         "",
         11,
         [](WriteDesk& desk) {
             // The total of 11 is wrong for this field, as in the row before, but with AXValue
             // failing there is no length to compare, so the matching "cde" is enough.
             desk.field->failAttribute(QStringLiteral("AXValue"), AXError::cannotComplete);
         },
         true,
         0,
         false},
        {"lands after 0.1 s",
         {2, 3},
         "CDE",
         "f",
         10,
         [](WriteDesk& desk) {
             // The first readings still see "cde", which must not pass for "CDE". After 0.1 s the
             // range reads "CDE", followed by "f", with the length still 10, and a later reading
             // within the limit accepts it.
             desk.desktop.schedule(0.1, [&desk] { desk.field->setText(QStringLiteral("abCDEfghij")); });
         },
         true,
         0.12,
         false},
        {"a range that never reads", {8, 5}, "ijklm", "", std::nullopt, none, false, 0.2, true},
    };
    for (const Row& row : rows) {
        WriteDesk desk(QStringLiteral("abcdefghij"));
        row.setUp(desk);
        test::LogCapture log;
        int calls = 0;
        const bool verified = desk.run([&]() -> Task<bool> {
            // Counts its calls, because verifyWrite has to await this callback exactly once on
            // success and not at all when time runs out.
            std::function<Task<void>()> onVerified = [&calls]() -> Task<void> {
                ++calls;
                co_return;
            };
            co_return co_await WritePrimitives::verifyWrite(desk.clock, desk.desktop.accessibility(),
                                                            row.range, row.expected, row.tail, row.total,
                                                            desk.field->handle(), 0.2, std::move(onVerified));
        });
        EXPECT_EQ(verified, row.verified) << row.name;
        EXPECT_EQ(calls, row.verified ? 1 : 0) << row.name;
        // The tolerance covers about two clock steps. For the late row it accepts 0.109 to 0.131
        // s, so an answer given before the text lands at 0.1 s would fail.
        EXPECT_NEAR(desk.elapsed(), row.seconds, 0.011) << row.name;
        EXPECT_EQ(
            log.contains(textAccess, QtInfoMsg, u"Write could not be verified: edited range is not readable"),
            row.unreadableMessage)
            << row.name;
    }
}

// Cancels once before verifyWrite is entered and once in the middle of its wait; both must end
// early, with false.
TEST(VerifyWrite, CancelledTaskAnswersFalseWithoutMessage) {
    for (const bool cancelBeforeStart : {true, false}) {
        WriteDesk desk(QStringLiteral("abcdefghij"));
        test::LogCapture log;
        bool called = false;
        const auto handle = spawn([&]() -> Task<bool> {
            // Yielding first parks the task, so the cancel below arrives before verifyWrite is
            // called.
            if (cancelBeforeStart) {
                co_await yieldNow();
            }
            std::function<Task<void>()> onVerified = [&called]() -> Task<void> {
                called = true;
                co_return;
            };
            // Position 20 lies outside the ten characters, so this can never verify. Without the
            // cancel it would keep trying for the full second.
            co_return co_await WritePrimitives::verifyWrite(desk.clock, desk.desktop.accessibility(), {20, 1},
                                                            QStringLiteral("x"), {}, std::nullopt,
                                                            desk.field->handle(), 1.0, std::move(onVerified));
        });
        if (!cancelBeforeStart) {
            // Uses up 0.1 s of the one second and lets the task run, so that the cancel finds it
            // between two readings.
            desk.clock.advance(std::chrono::milliseconds(100));
            test::pumpMainLoop();
        }
        handle.cancel();
        EXPECT_FALSE(desk.drive(handle));
        EXPECT_FALSE(called);
        // Half the time limit separates a cancelled wait from one that ran its course. The empty
        // log does the same, since running out of time on an unreadable range logs a message.
        EXPECT_LT(desk.elapsed(), 0.5);
        EXPECT_TRUE(log.entries().empty());
    }
}

// A success code alone does not count: the answer is done when the call succeeds and also returns
// a non-zero number. An empty value, a string or zero is refused.
TEST(ReplaceRangeDirectly, TrueOnlyForAReportedSuccess) {
    struct Row {
        const char* name;
        std::function<void(WriteDesk&)> setUp;
        bool answer;
        QString text;
    };
    // Makes a set-up that replaces the field's handler with one reporting success and the given
    // value while leaving the text alone. That is why the row with the number one expects done and
    // still "Hello wrold": the primitive reports what the application said and does not read the
    // text back.
    const auto answering = [](AXAttributeValue value) {
        return [value](WriteDesk& desk) {
            desk.field->setParameterizedAttribute(
                QStringLiteral("AXReplaceRangeWithText"), [value](const AXAttributeValue&) {
                    return AXResult<AXAttributeValue>{AXError::success, value};
                });
        };
    };
    const Row rows[] = {
        {"a well-behaved editor", [](WriteDesk&) {}, true, "Hello world"},
        {"no range replacement", [](WriteDesk& desk) { desk.app->quirks.lacksRangeReplacement = true; },
         false, "Hello wrold"},
        {"success without a number", answering(AXAttributeValue()), false, "Hello wrold"},
        {"a string for an answer", answering(AXAttributeValue(QStringLiteral("yes"))), false, "Hello wrold"},
        {"the number zero", answering(AXAttributeValue(0)), false, "Hello wrold"},
        {"the number one", answering(AXAttributeValue(1)), true, "Hello wrold"},
    };
    for (const Row& row : rows) {
        WriteDesk desk(QStringLiteral("Hello wrold"));
        row.setUp(desk);
        EXPECT_EQ(
            WritePrimitives::replaceRangeDirectly({6, 5}, QStringLiteral("world"), desk.field->handle()),
            row.answer ? WritePrimitives::Answer::done : WritePrimitives::Answer::refused)
            << row.name;
        EXPECT_EQ(desk.field->text(), row.text) << row.name;
    }
}

// Every refused row must also leave the value exactly as it was.
TEST(ReplaceWholeValue, WritesOnlyShortSingleLineValuesWithoutProtectedSpans) {
    struct Row {
        const char* name;
        QString value;
        TextRange range;
        QString expecting;
        QString with;
        bool editable;
        bool written;
    };
    // 4990 letters plus the nine units of " wrold ok" make 4999, so one full stop reaches the
    // limit of 5000 and two exceed it. "wrold" starts at 4991, after the space.
    const QString limit = QString(4990, QLatin1Char('a')) + QStringLiteral(" wrold ok");
    // The row past the end expects "old" on purpose: {8, 5} cut off at the end of "Hello wrold"
    // would read just that, so a clipped comparison would wrongly match. U+2028 counts as a line
    // break like "\n".
    const Row rows[] = {
        {"a plain line", "Hello wrold", {6, 5}, "wrold", "world", true, true},
        {"exactly 5000 units", limit + QStringLiteral("."), {4991, 5}, "wrold", "world", true, true},
        {"5001 units", limit + QStringLiteral(".."), {4991, 5}, "wrold", "world", true, false},
        {"a line break in the value", "Hello wrold\nbye", {6, 5}, "wrold", "world", true, false},
        {"a line break in the new text", "Hello wrold", {6, 5}, "wrold", "wor\u2028ld", true, false},
        {"a link elsewhere", "Hello wrold see https://example.org", {6, 5}, "wrold", "world", true, false},
        {"an e-mail address elsewhere",
         "Hello wrold, ann@example.org",
         {6, 5},
         "wrold",
         "world",
         true,
         false},
        {"the range reads something else", "Hello wrold", {6, 5}, "wrong", "world", true, false},
        {"the range runs past the end", "Hello wrold", {8, 5}, "old", "world", true, false},
        {"a read-only value", "Hello wrold", {6, 5}, "wrold", "world", false, false},
    };
    for (const Row& row : rows) {
        WriteDesk desk(row.value);
        desk.field->setEditable(row.editable);
        test::LogCapture log;
        const bool written =
            WritePrimitives::replaceWholeValue(row.range, row.expecting, row.with, desk.field->handle(),
                                               desk.app) == WritePrimitives::Answer::done;
        EXPECT_EQ(written, row.written) << row.name;
        QString expectedValue = row.value;
        if (row.written) {
            expectedValue.replace(row.range.location, row.range.length, row.with);
        }
        EXPECT_EQ(desk.field->value(), expectedValue) << row.name;
        EXPECT_EQ(log.contains(textAccess, QtInfoMsg,
                               QString(QStringLiteral("Replacing the whole value atomically in ") +
                                       desk.identifier())),
                  row.written)
            << row.name;
    }
}

TEST(RefocusIfNeeded, RefocusesOnlyAnElementThatSaysItLostFocus) {
    {
        WriteDesk desk;
        // Adding a focused field takes the focus away from the desk's own field, which now reports
        // that it lost it.
        const auto other = desk.app->addFocusedTextField(QStringLiteral("search"));
        test::LogCapture log;
        EXPECT_TRUE(desk.run([&]() -> Task<bool> {
            co_return co_await WritePrimitives::refocusIfNeeded(desk.clock, desk.desktop.accessibility(),
                                                                desk.field->handle(), desk.app);
        }));
        EXPECT_EQ(desk.app->focusedElement(), desk.field);
        // After setting the focus the primitive waits about 0.06 s before it answers true; the
        // tolerance is roughly one clock step.
        EXPECT_NEAR(desk.elapsed(), 0.06, 0.006);
        EXPECT_TRUE(log.contains(textAccess, QtInfoMsg, u"lost focus; refocusing through Accessibility"));
    }
    // First pass: the field still has the focus. Second pass: the focus really is elsewhere, but
    // AXFocused cannot be read, and an unknown state must not lead to a refocus.
    for (const bool unreadable : {false, true}) {
        WriteDesk desk;
        if (unreadable) {
            desk.app->addFocusedTextField(QStringLiteral("search"));
            desk.field->failAttribute(QStringLiteral("AXFocused"), AXError::noValue);
        }
        EXPECT_FALSE(desk.run([&]() -> Task<bool> {
            co_return co_await WritePrimitives::refocusIfNeeded(desk.clock, desk.desktop.accessibility(),
                                                                desk.field->handle(), desk.app);
        }));
        // Exactly zero, because answering false must not cost any waiting.
        EXPECT_EQ(desk.elapsed(), 0);
    }
}

TEST(HoldsFocus, OnlyTheFocusedFieldOfTheFrontmostApplication) {
    struct Row {
        const char* name;
        std::function<void(WriteDesk&)> setUp;
        bool holds;
    };
    const Row rows[] = {
        {"the field has the focus", [](WriteDesk&) {}, true},
        {"another field of the application took it",
         [](WriteDesk& desk) { desk.app->addFocusedTextField(QStringLiteral("search")); }, false},
        {"another application came to the front",
         [](WriteDesk& desk) {
             // Here the desk's application keeps its field but is no longer in front, so both the
             // application and the element have to match.
             const auto other =
                 desk.desktop.addApp(QStringLiteral("com.example.other"), QStringLiteral("Other"));
             other->addFocusedTextField(QStringLiteral("elsewhere"));
             desk.desktop.activate(other);
         },
         false},
        {"the application has quit", [](WriteDesk& desk) { desk.app->quit(); }, false},
    };
    for (const Row& row : rows) {
        WriteDesk desk;
        row.setUp(desk);
        EXPECT_EQ(WritePrimitives::holdsFocus(desk.desktop.platform(), desk.app, desk.element), row.holds)
            << row.name;
    }
    // A null application is a valid argument and answers false, even though this desk is
    // undisturbed and its field has the focus.
    WriteDesk desk;
    EXPECT_FALSE(WritePrimitives::holdsFocus(desk.desktop.platform(), nullptr, desk.element));
}

// An edit whose range or replacement is empty is widened by one neighbouring character, which the
// replacement repeats, so the resulting text stays the same. Inserting "x" at 2 in "abc" becomes
// "b" to "bx" at {1, 1}.
TEST(Anchored, WidensAnEmptyEditByOneUsableNeighbour) {
    struct Row {
        const char* name;
        QString text;
        TextRange range;
        QString expected;
        QString replacement;
        WritePrimitives::Anchored anchored;
    };
    const QString emoji = QStringLiteral("a\U0001F600");
    // The character before is preferred; the one after serves at the start of the text or behind a
    // line break. Line breaks and half of a surrogate pair are not usable: the emoji takes units 1
    // and 2, so position 3 has a lone half before it and nothing after, and the edit comes back
    // unchanged.
    const Row rows[] = {
        {"insertion at the start", "abc", {0, 0}, "", "x", {{0, 1}, "a", "xa"}},
        {"insertion after a letter", "abc", {2, 0}, "", "x", {{1, 1}, "b", "bx"}},
        {"insertion after a line feed", "ab\nc", {3, 0}, "", "x", {{3, 1}, "c", "xc"}},
        {"deletion", "abc", {1, 1}, "b", "", {{0, 2}, "ab", "a"}},
        {"after half of a surrogate pair, at the end", emoji, {3, 0}, "", "x", {{3, 0}, "", "x"}},
        {"between two line breaks", "a\n\nb", {2, 0}, "", "x", {{2, 0}, "", "x"}},
        {"an empty field", "", {0, 0}, "", "x", {{0, 0}, "", "x"}},
    };
    for (const Row& row : rows) {
        WriteDesk desk(row.text);
        EXPECT_EQ(WritePrimitives::anchored(row.range, row.expected, row.replacement, desk.field->handle()),
                  row.anchored)
            << row.name;
    }
}

} // namespace
} // namespace tazel
