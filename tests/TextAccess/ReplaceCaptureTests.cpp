/*
 * Writes corrected text back to the place a capture came from and checks the text, the caret and
 * the refusals. A desk captures the simulated field, a test may then change the field or the
 * capture, and the provider runs the replacement. A capture with a selection and its range is
 * written into that range, one without a selection into the whole field. Some fields have a break
 * that exists in the value but not in the text that ranges count, so behind it the two coordinates
 * differ by one.
 */
#include "TazelKit/TextAccess/AXTextProvider.h"
#include "TazelKit/TextAccess/TextAccessError.h"
#include "tests/Common/QtPrinters.h"
#include "tests/Common/SimulatedTextDesk.h"
#include "tests/Common/ThreadPoolBlocker.h"

#include <gtest/gtest.h>

namespace tazel {
namespace {

using Case = TextAccessError::Case;

struct ReplaceDesk : test::SimulatedTextDesk {
    std::function<bool()> shouldContinue;

    using SimulatedTextDesk::SimulatedTextDesk;

    TextCapture capture() { return provider.capture(pid()); }

    // Starts the replacement without waiting for it, so that a test can act while it is under way.
    // The lambda copies target, text and caret but reads shouldContinue through this, so the desk
    // has to outlive the task.
    TaskHandle<void> start(const TextCapture& target, const QString& text,
                           std::optional<qsizetype> caret = std::nullopt) {
        return spawn(
            [=, this]() -> Task<void> { co_await provider.replace(target, text, shouldContinue, caret); });
    }
    // Drives the replacement to its end; nullopt means that it succeeded.
    std::optional<Case> replace(const TextCapture& target, const QString& text,
                                std::optional<qsizetype> caret = std::nullopt) {
        try {
            drive(start(target, text, caret));
        } catch (const TextAccessError& error) {
            return error.errorCase();
        }
        return std::nullopt;
    }
};

TEST(ReplaceCapture, ASelectionKeepsTheUsersCaretInPlace) {
    // The selection (10, 5) becomes 8 units long.
    const QString text = QStringLiteral("0123456789abcde0123456789");
    struct Row {
        std::optional<qsizetype> caret;
        qsizetype expected;
    };
    // The replacement adds 3 units. A caret at 12, inside the selection, goes to the end of the
    // new text, 10 + 8 = 18. One at 20, behind it, moves to 23, and one at 4, before it, stays.
    // Without a caret the end of the new text is used as well.
    const Row rows[] = {{12, 18}, {20, 23}, {4, 4}, {std::nullopt, 18}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.caret.value_or(-1));
        ReplaceDesk desk(text);
        desk.field->setSelection({10, 5});
        const TextCapture capture = desk.capture();
        ASSERT_TRUE(capture.hadSelection);
        EXPECT_EQ(desk.replace(capture, QStringLiteral("ABCDEFGH"), row.caret), std::nullopt);
        EXPECT_EQ(desk.field->text(), QStringLiteral("0123456789ABCDEFGH0123456789"));
        EXPECT_EQ(desk.field->selection(), (TextRange{row.expected, 0}));
    }
}

TEST(ReplaceCapture, AWholeFieldCarriesTheFieldsOwnCaret) {
    ReplaceDesk desk(QStringLiteral("I wrold like a cofee today"));
    desk.field->setSelection({17, 0}); // inside "cofee"
    const TextCapture capture = desk.capture();
    ASSERT_FALSE(capture.hadSelection);
    // The 3 passed here has no effect on a whole field: it lies in the word "wrold", yet the
    // result follows the field's own caret at 17.
    EXPECT_EQ(desk.replace(capture, QStringLiteral("I would like a coffee today"), 3), std::nullopt);
    EXPECT_EQ(desk.field->text(), QStringLiteral("I would like a coffee today"));
    EXPECT_EQ(desk.field->selection(), (TextRange{21, 0})); // the end of "coffee"
}

TEST(ReplaceCapture, RefusesAFieldThatIsNoLongerAsCaptured) {
    struct Row {
        const char* name;
        void (*change)(ReplaceDesk&);
        Case error;
    };
    // Typed text gives textChanged, while a new selection or a caller that says stop gives
    // focusChanged.
    const Row rows[] = {
        {"a character was added", [](ReplaceDesk& d) { d.desktop.userTypes(QStringLiteral("!")); },
         Case::textChanged},
        {"the user selected three characters",
         [](ReplaceDesk& d) {
             d.field->setSelection({2, 3});
         },
         Case::focusChanged},
        {"the caller says stop", [](ReplaceDesk& d) { d.shouldContinue = [] { return false; }; },
         Case::focusChanged},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ReplaceDesk desk(QStringLiteral("I wrold like it"));
        const TextCapture capture = desk.capture();
        row.change(desk);
        // Read after the change, so that what the user typed is expected to stay and any write by
        // the refused replacement would show.
        const QString before = desk.field->text();
        EXPECT_EQ(desk.replace(capture, QStringLiteral("I would like it")), row.error);
        EXPECT_EQ(desk.field->text(), before);
    }
}

TEST(ReplaceCapture, ACaptureWithoutFieldOrApplicationIsRefused) {
    ReplaceDesk desk(QStringLiteral("I wrold like it"));
    TextCapture capture = desk.capture();
    capture.element = nullptr;
    EXPECT_EQ(desk.replace(capture, QStringLiteral("I would like it")), Case::focusChanged);
    // Captured afresh, so that this time the application is the one reference missing.
    capture = desk.capture();
    capture.app = nullptr;
    EXPECT_EQ(desk.replace(capture, QStringLiteral("I would like it")), Case::focusChanged);
}

TEST(ReplaceCapture, ASelectionWithoutRangeIsWrittenAsTheWholeField) {
    {
        ReplaceDesk desk(QStringLiteral("I wrold like it"));
        const TextCapture capture{
            QStringLiteral("wrold"), true, std::nullopt, desk.element, desk.app, TextPath::ax};
        EXPECT_EQ(desk.replace(capture, QStringLiteral("world")), Case::textChanged);
    }
    {
        // Here the word is all the field holds, so the comparison succeeds and the write goes
        // ahead.
        ReplaceDesk desk(QStringLiteral("wrold"));
        const TextCapture capture{
            QStringLiteral("wrold"), true, std::nullopt, desk.element, desk.app, TextPath::ax};
        EXPECT_EQ(desk.replace(capture, QStringLiteral("world")), std::nullopt);
        EXPECT_EQ(desk.field->text(), QStringLiteral("world"));
    }
}

TEST(ReplaceCapture, AnEditorWithSeparatorsIsWrittenWordByWordOffTheSeparators) {
    struct Row {
        const char* name;
        QString result; // in value coordinates
        std::optional<Case> error;
        QString fieldAfter;
    };
    // In the first row both lines change while the "\n" stays between them. In the second a space
    // takes its place, but the range text has no character there to replace, so the write is
    // refused.
    const Row rows[] = {
        {"changes off the separator", QStringLiteral("first line\nsecond line"), std::nullopt,
         QStringLiteral("first linesecond line")},
        {"a change of the separator", QStringLiteral("first linn second lnie"), Case::unsupportedTextLayout,
         QStringLiteral("first linnsecond lnie")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ReplaceDesk desk(QStringLiteral("first linnsecond lnie"));
        desk.field->insertValueOnlyText(10, QStringLiteral("\n")); // a paragraph break the range text lacks
        // A collapsed selection makes the capture take the whole value, break included.
        desk.field->setSelection({3, 0});
        const TextCapture capture = desk.capture();
        ASSERT_EQ(capture.text, QStringLiteral("first linn\nsecond lnie"));
        EXPECT_EQ(desk.replace(capture, row.result), row.error);
        EXPECT_EQ(desk.field->text(), row.fieldAfter);
    }
}

TEST(ReplaceCapture, EditsBesideASeparatorOfTheValueStayOnTheirSideOfIt) {
    // "Hello" and "how are you" are two paragraphs whose break exists only in the value.
    struct Row {
        const char* name;
        QString result;
    };
    // In range coordinates the end of "Hello" and the start of "how" are both offset 5. The last
    // row inserts at both, " there" before the break and "So " behind it, so the offset alone
    // cannot tell the two edits apart.
    const Row rows[] = {
        {"a word at the start of the second paragraph", QStringLiteral("Hello\nSo how are you")},
        {"quotes around the second paragraph", QStringLiteral("Hello\n\"how are you\"")},
        {"a mark at the end of the first paragraph", QStringLiteral("Hello!\nhow are you")},
        {"a word at both edges", QStringLiteral("Hello there\nSo how are you")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ReplaceDesk desk(QStringLiteral("Hellohow are you"));
        desk.field->insertValueOnlyText(5, QStringLiteral("\n"));
        desk.field->setSelection({3, 0});
        const TextCapture capture = desk.capture();
        ASSERT_EQ(capture.text, QStringLiteral("Hello\nhow are you"));
        EXPECT_EQ(desk.replace(capture, row.result), std::nullopt);
        // The value is compared because the range text would look the same with an insertion on
        // the wrong side of the break.
        EXPECT_EQ(desk.field->value(), row.result);
    }
    {
        SCOPED_TRACE("a word taken out at the start of the second paragraph");
        ReplaceDesk desk(QStringLiteral("HelloSo how are you"));
        desk.field->insertValueOnlyText(5, QStringLiteral("\n"));
        desk.field->setSelection({3, 0});
        // The deleted "So " touches the break, but "how" remains behind it in the same paragraph.
        EXPECT_EQ(desk.replace(desk.capture(), QStringLiteral("Hello\nhow are you")), std::nullopt);
        EXPECT_EQ(desk.field->value(), QStringLiteral("Hello\nhow are you"));
    }
}

TEST(ReplaceCapture, ALongFieldRereadsItselfAfterCarryingTheCaretOffTheMainThread) {
    const QString body = QStringLiteral("word ").repeated(600); // 3000 units
    const QString original = body + QStringLiteral("wrold");
    const QString result = body + QStringLiteral("world");
    for (const bool userTypes : {false, true}) {
        SCOPED_TRACE(userTypes ? "the user types meanwhile" : "undisturbed");
        ReplaceDesk desk(original);
        desk.field->setSelection({1500, 0});
        const TextCapture capture = desk.capture();
        // With the pool occupied, the replacement halts where it needs a pool thread, which leaves
        // a gap for the user to type in. The capture is taken before that, and the pool has to be
        // released before the task is driven, or the task could not finish.
        test::ThreadPoolBlocker pool;
        const TaskHandle<void> handle = desk.start(capture, result);
        test::pumpMainLoop();
        EXPECT_FALSE(handle.isFinished()); // waits for the pool
        if (userTypes) {
            // The key lands at the caret, 1500, after the capture but before the write. The reread
            // then finds 3006 units instead of 3005, and the replacement gives up.
            desk.desktop.userTypes(QStringLiteral("x"));
        }
        pool.release();
        std::optional<Case> error;
        try {
            desk.drive(handle);
        } catch (const TextAccessError& failure) {
            error = failure.errorCase();
        }
        if (userTypes) {
            EXPECT_EQ(error, Case::textChanged);
            EXPECT_EQ(desk.field->text(), original.left(1500) + QStringLiteral("x") + original.mid(1500));
        } else {
            EXPECT_EQ(error, std::nullopt);
            EXPECT_EQ(desk.field->text(), result);
            // The changed word starts at 3000, so a caret at 1500 has nothing to follow.
            EXPECT_EQ(desk.field->selection(), (TextRange{1500, 0}));
        }
    }
}

} // namespace
} // namespace tazel
