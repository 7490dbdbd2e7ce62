/*
 * Sends range writes through the provider to a simulated text field and checks what lands in the
 * field, where the caret ends and which Accessibility calls were made. A desk is built around a
 * text, takes one write through its helper, which turns a thrown TextAccessError into a returned
 * case, and is then inspected. The tests that count all calls clear the record first, so that
 * building the desk does not count.
 */
#include "TazelKit/TextAccess/AXTextProvider.h"
#include "TazelKit/TextAccess/TextAccessError.h"
#include "tests/Common/LogCapture.h"
#include "tests/Common/SimulatedTextDesk.h"

#include <gtest/gtest.h>

namespace tazel {
namespace {

using Kind = SimulatedAccessibility::Call::Kind;

struct RangeWriteDesk : test::SimulatedTextDesk {
    std::function<bool()> shouldContinue;

    using SimulatedTextDesk::SimulatedTextDesk;

    // Runs the write to its end and returns nullopt for success; an exception other than
    // TextAccessError passes through and fails the test. caretAfter is a position in the whole
    // field, not an offset into range: with range {10, 4}, a value of 2 leaves the caret at 2.
    std::optional<TextAccessError::Case> write(TextRange range, const QString& expecting, const QString& with,
                                               std::optional<qsizetype> caretAfter = std::nullopt) {
        try {
            run([=, this]() -> Task<void> {
                WriteOptions options{.shouldContinue = shouldContinue};
                co_await provider.write(range, expecting, with, element, pid(), caretAfter,
                                        std::move(options));
            });
        } catch (const TextAccessError& error) {
            return error.errorCase();
        }
        return std::nullopt;
    }
    qsizetype calls(Kind kind, const QString& attribute) {
        return desktop.accessibility().count(kind, attribute);
    }
};

const QString text = QStringLiteral("Some text word rest");

TEST(RangeWrite, WritesOnlyTheDifferingMiddle) {
    // "word" at 10 loses its third letter: a deletion of one unit between "wo" and "d", written as
    // "or" becoming "o".
    RangeWriteDesk desk(text);
    test::LogCapture log;
    EXPECT_EQ(desk.write({10, 4}, QStringLiteral("word"), QStringLiteral("wod")), std::nullopt);
    EXPECT_EQ(desk.field->text(), QStringLiteral("Some text wod rest"));
    EXPECT_EQ(desk.field->selection(), (TextRange{13, 0})); // after the new word
    EXPECT_TRUE(log.contains(QStringLiteral("com.hethan.vossel.textaccess"), QtDebugMsg,
                             u"Trimmed write to the differing middle: 1 of 4 chars (prefix 2, suffix 1)"));
    EXPECT_EQ(desk.calls(Kind::write, QStringLiteral("AXSelectedText")), 1);
}

TEST(RangeWrite, AnInsertionBesideASeparatorOfTheValueIsAnchoredOnlyOnItsOwnSide) {
    struct Row {
        const char* name;
        TextRange range;
        QString expecting;
        QString with;
        std::optional<TextAccessError::Case> error;
        QString valueAfter;
    };
    // Ranges run over "Hellohow" while the value reads "Hello\nhow", so offset 5 is both the end
    // of one paragraph and the start of the next. "So how" keeps "how" behind the insertion and
    // "Hello!" keeps "Hello" before it, which tells the side. The empty stretch and the full
    // deletion keep nothing, and both are refused with the field untouched.
    const Row rows[] = {
        {"the stretch starts after the break",
         {5, 3},
         QStringLiteral("how"),
         QStringLiteral("So how"),
         std::nullopt,
         QStringLiteral("Hello\nSo how")},
        {"the stretch ends before the break",
         {0, 5},
         QStringLiteral("Hello"),
         QStringLiteral("Hello!"),
         std::nullopt,
         QStringLiteral("Hello!\nhow")},
        {"a bare insertion at the break has no side",
         {5, 0},
         QString(),
         QStringLiteral("So "),
         TextAccessError::Case::unsupportedTextLayout,
         QStringLiteral("Hello\nhow")},
        {"a deletion right after the break",
         {5, 3},
         QStringLiteral("how"),
         QString(),
         TextAccessError::Case::unsupportedTextLayout,
         QStringLiteral("Hello\nhow")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RangeWriteDesk desk(QStringLiteral("Hellohow"));
        desk.field->insertValueOnlyText(5, QStringLiteral("\n"));
        EXPECT_EQ(desk.write(row.range, row.expecting, row.with), row.error);
        // text() lacks the break and would read "Hello!how" on whichever side of it the mark
        // landed.
        EXPECT_EQ(desk.field->value(), row.valueAfter);
    }
}

TEST(RangeWrite, EqualTextsOnlyMoveTheCaret) {
    for (const std::optional<qsizetype> caretAfter :
         {std::optional<qsizetype>(2), std::optional<qsizetype>()}) {
        SCOPED_TRACE(caretAfter.value_or(-1));
        RangeWriteDesk desk(text);
        desk.desktop.accessibility().clearCalls();
        EXPECT_EQ(desk.write({10, 4}, QStringLiteral("word"), QStringLiteral("word"), caretAfter),
                  std::nullopt);
        EXPECT_EQ(desk.field->text(), text);
        // Without a requested caret it goes behind the range, to 10 + 4 = 14.
        EXPECT_EQ(desk.field->selection(), (TextRange{caretAfter.value_or(14), 0}));
        EXPECT_EQ(desk.calls(Kind::write, QStringLiteral("AXSelectedTextRange")), 1);
        // One call in all, so moving the caret is everything this write asks of Accessibility.
        EXPECT_EQ(desk.desktop.accessibility().calls().size(), 1u);
    }
}

TEST(RangeWrite, StopsAtOnceWhenTheCallerSaysSo) {
    RangeWriteDesk desk(text);
    desk.shouldContinue = [] { return false; };
    desk.desktop.accessibility().clearCalls();
    EXPECT_EQ(desk.write({10, 4}, QStringLiteral("word"), QStringLiteral("world")),
              TextAccessError::Case::focusChanged);
    // The caller is asked before the first Accessibility call, so a stopped write leaves text and
    // selection alone.
    EXPECT_TRUE(desk.desktop.accessibility().calls().empty());
}

} // namespace
} // namespace tazel
