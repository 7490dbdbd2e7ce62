/*
 * Tests how the difference between two texts is written into a text field hunk by hunk, working
 * from the end towards the start. DiffDesk starts AXTextProvider::applyDiff as a task on a
 * simulated field and either drives it to completion or hands back the task, so that a test can
 * look at the field in between. The shouldContinue callback runs during the operation, and several
 * tests use it to observe the field or interfere with it. A stop before the first write surfaces
 * as a TextAccessError, a later one as an outcome that is not completed.
 */
#include "TazelKit/Engine/Text/TextDiff.h"
#include "TazelKit/TextAccess/AXTextProvider.h"
#include "TazelKit/TextAccess/TextAccessError.h"
#include "tests/Common/LogCapture.h"
#include "tests/Common/QtPrinters.h"
#include "tests/Common/SimulatedTextDesk.h"
#include "tests/Common/ThreadPoolBlocker.h"

#include <gtest/gtest.h>

namespace tazel {

// This stays outside the unnamed namespace because GoogleTest finds PrintTo by argument-dependent
// lookup, which searches the namespace enclosing AXTextProvider.
void PrintTo(const AXTextProvider::DiffApplication& outcome, std::ostream* out) {
    *out << "{\"" << outcome.appliedText.toStdString() << "\", applied " << outcome.applied << ", skipped "
         << outcome.skipped << (outcome.completed ? ", completed}" : ", stopped}");
}

namespace {

using Case = TextAccessError::Case;
using Kind = SimulatedAccessibility::Call::Kind;
using DiffApplication = AXTextProvider::DiffApplication;
using Offsets = AXTextProvider::Offsets;

struct DiffDesk : test::SimulatedTextDesk {
    std::function<bool()> shouldContinue;

    using SimulatedTextDesk::SimulatedTextDesk;

    // Starts the write without driving it. The texts are taken by value and copied into the
    // closure, since the task can still be running after this call has returned. shouldContinue is
    // read from the desk when the task body runs, so it has to be set beforehand.
    TaskHandle<DiffApplication> start(QString original, QString result, qsizetype at = 0,
                                      std::optional<qsizetype> caret = std::nullopt,
                                      Offsets offsets = Offsets::rangeText) {
        return spawn([=, this]() -> Task<DiffApplication> {
            WriteOptions options{.shouldContinue = shouldContinue};
            co_return co_await provider.applyDiff(original, result, at, element, pid(), caret,
                                                  std::move(options), offsets);
        });
    }
    DiffApplication apply(const QString& original, const QString& result, qsizetype at = 0,
                          std::optional<qsizetype> caret = std::nullopt,
                          Offsets offsets = Offsets::rangeText) {
        return drive(start(original, result, at, caret, offsets));
    }
    // Returns the case of a TextAccessError, or nothing when the write went through. Any other
    // exception passes on to the test.
    std::optional<Case> applyFailure(const QString& original, const QString& result, qsizetype at = 0,
                                     Offsets offsets = Offsets::rangeText) {
        try {
            apply(original, result, at, std::nullopt, offsets);
        } catch (const TextAccessError& error) {
            return error.errorCase();
        }
        return std::nullopt;
    }
    // Counts the calls that can change text: attribute writes plus range replacements. Writes of
    // AXSelectedTextRange are left out because they only move the selection.
    qsizetype writes() {
        return std::count_if(desktop.accessibility().calls().begin(), desktop.accessibility().calls().end(),
                             [](const auto& call) {
                                 return call.kind == Kind::write &&
                                        call.attribute != QStringLiteral("AXSelectedTextRange");
                             }) +
               desktop.accessibility().count(Kind::parameterized, QStringLiteral("AXReplaceRangeWithText"));
    }
};

const QString typo = QStringLiteral("hello there, I wrold like a cofee");
const QString fixed = QStringLiteral("hello there, I would like a coffee");

TEST(DiffApplication, WritesEveryHunkFromTheEnd) {
    DiffDesk desk(typo);
    std::vector<QString> seen; // the field after each change
    // Records the text whenever it differs from the last one seen. The first entry is therefore
    // the untouched field, and seen[1] is the state after one hunk.
    desk.shouldContinue = [&] {
        if (seen.empty() || seen.back() != desk.field->text()) {
            seen.push_back(desk.field->text());
        }
        return true;
    };
    // The misspelt words start at 15 and 28. "cofee" grows by one unit, and writing it first
    // leaves the offsets of "wrold" valid.
    const DiffApplication outcome = desk.apply(typo, fixed);
    EXPECT_EQ(outcome, (DiffApplication{fixed, 2, 0, true}));
    EXPECT_TRUE(outcome.changed());
    EXPECT_EQ(desk.field->text(), fixed);
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen[1], QStringLiteral("hello there, I wrold like a coffee")); // the last hunk first
}

TEST(DiffApplication, NothingToWriteLeavesTheFieldAlone) {
    struct Row {
        const char* name;
        QString result;
        int skipped;
    };
    const QString linked = QStringLiteral("see www.exmaple.com now");
    // A skipped hunk counts in `skipped` but does not make the outcome incomplete, and the
    // reported text stays the original one.
    const Row rows[] = {
        {"equal texts", linked, 0},
        {"only protected text differs", QStringLiteral("see www.example.com now"), 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DiffDesk desk(linked);
        desk.desktop.accessibility().clearCalls();
        test::LogCapture log;
        const DiffApplication outcome = desk.apply(linked, row.result);
        EXPECT_EQ(outcome, (DiffApplication{linked, 0, row.skipped, true}));
        EXPECT_FALSE(outcome.changed());
        // With no hunk left to write, the field is not even read, so the list of calls stays
        // empty.
        EXPECT_TRUE(desk.desktop.accessibility().calls().empty());
        EXPECT_EQ(log.contains(QStringLiteral("com.hethan.vossel.textaccess"), QtInfoMsg,
                               u"Skipping 1 hunk(s) that touch protected text or layout"),
                  row.skipped == 1);
    }
}

TEST(DiffApplication, StopsPartWayWhenTheFieldChangesUnderIt) {
    DiffDesk desk(typo);
    bool edited = false;
    // Once the last hunk has landed, the user capitalises the first letter.
    desk.shouldContinue = [&] {
        if (!edited && desk.field->text().endsWith(QStringLiteral("coffee"))) {
            edited = true;
            // The replacement is one unit for one, so all offsets still fit, and "wrold" itself is
            // unchanged. The remaining hunk must be held back all the same. The flag makes the
            // edit happen once.
            desk.field->replace({0, 1}, QStringLiteral("H"), true);
        }
        return true;
    };
    const DiffApplication outcome = desk.apply(typo, fixed);
    // One hunk had already landed, so the call returns an incomplete outcome instead of throwing.
    // Its text keeps the small "h": it describes the original with the applied hunks, not what the
    // user has typed since.
    EXPECT_EQ(outcome, (DiffApplication{QStringLiteral("hello there, I wrold like a coffee"), 1, 0, false}));
    EXPECT_EQ(desk.field->text(), QStringLiteral("Hello there, I wrold like a coffee"));
}

TEST(DiffApplication, StopsBeforeTheFirstHunkWithAnError) {
    struct Row {
        const char* name;
        void (*setUp)(DiffDesk&);
        Case error;
    };
    const Row rows[] = {
        {"the field was edited", [](DiffDesk& d) { d.field->setText(QStringLiteral("Hello there")); },
         Case::textChanged},
        {"the caller says stop", [](DiffDesk& d) { d.shouldContinue = [] { return false; }; },
         Case::focusChanged},
        {"the caller says stop after the diff",
         [](DiffDesk& d) {
             // The counter is shared because the function is copied into the write options and
             // outlives this set-up lambda. The first call answers true and the second false,
             // which places the stop after the comparison but before any write.
             auto calls = std::make_shared<int>(0);
             d.shouldContinue = [calls] { return ++*calls == 1; };
         },
         Case::focusChanged},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DiffDesk desk(typo);
        row.setUp(desk);
        const QString before = desk.field->text();
        EXPECT_EQ(desk.applyFailure(typo, fixed), row.error);
        EXPECT_EQ(desk.field->text(), before);
    }
}

TEST(DiffApplication, CarriesTheCaretAlong) {
    // One hunk: "wrod" (4 units at 2) becomes "worlds" (6 units).
    const QString original = QStringLiteral("I wrod the rest of it");
    const QString result = QStringLiteral("I worlds the rest of it");
    struct Row {
        std::optional<qsizetype> caret;
        qsizetype expected;
    };
    // The hunk covers units 2 to 6 and grows by 2. A caret behind it moves along, 10 to 12. A
    // caret inside it or at its start goes to the end of the new word, 2 + 6 = 8. One before it
    // stays at 1. Without a caret to carry, the selection also ends up at 8.
    const Row rows[] = {{10, 12}, {3, 8}, {2, 8}, {1, 1}, {std::nullopt, 8}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.caret.value_or(-1));
        DiffDesk desk(original);
        desk.field->setSelection({row.caret.value_or(0), 0});
        EXPECT_TRUE(desk.apply(original, result, 0, row.caret).completed);
        EXPECT_EQ(desk.field->text(), result);
        EXPECT_EQ(desk.field->selection(), (TextRange{row.expected, 0}));
    }
}

TEST(DiffApplication, InsertionAtTheCaretLeavesTheCaretAfterIt) {
    const QString original = QStringLiteral("Hello world");
    const QString result = QStringLiteral("Hello big world");
    // Pins down the premise: the comparison must report "big " inserted at 6, exactly at the
    // caret, rather than " big" at 5. The caret then moves by the 4 inserted units to 10.
    ASSERT_EQ(TextDiff::safeHunks(original, result).hunks.front().range, (TextRange{6, 0}));
    DiffDesk desk(original);
    desk.field->setSelection({6, 0});
    EXPECT_TRUE(desk.apply(original, result, 0, 6).completed);
    EXPECT_EQ(desk.field->text(), result);
    EXPECT_EQ(desk.field->selection(), (TextRange{10, 0}));
}

TEST(DiffApplication, WritesASegmentAtItsOffset) {
    const QString head = QStringLiteral("Keep this as it is. ");
    DiffDesk desk(head + typo);
    // Hunk positions count from the start of the segment, and the offset of 20 is added for the
    // field. The outcome's text covers the segment alone, without the head.
    const DiffApplication outcome = desk.apply(typo, fixed, head.size());
    EXPECT_EQ(outcome, (DiffApplication{fixed, 2, 0, true}));
    EXPECT_EQ(desk.field->text(), head + fixed);
}

TEST(DiffApplication, LongTextsAreComparedOffTheMainThread) {
    // A text of `length` units whose last word is misspelt.
    const auto texts = [](qsizetype length) {
        QString body = QStringLiteral("word ").repeated(length / 5);
        body.truncate(length - 6);
        return std::pair{body + QStringLiteral(" wrold"), body + QStringLiteral(" world")};
    };
    // The two lengths are the last one compared in place and the first one handed to a worker.
    for (const qsizetype length : {qsizetype(2000), qsizetype(2001)}) {
        SCOPED_TRACE(length);
        const auto [original, result] = texts(length);
        ASSERT_EQ(original.size(), length);
        DiffDesk desk(original);
        desk.desktop.accessibility().clearCalls();
        // Keeps the workers occupied, so that a comparison handed to the pool cannot finish before
        // the field has been inspected.
        test::ThreadPoolBlocker pool;
        const TaskHandle<DiffApplication> handle = desk.start(original, result);
        test::pumpMainLoop();
        // Compared in place, the first hunk's stretch has been read already; compared off the main
        // thread, the field is untouched until a worker is free.
        EXPECT_EQ(desk.desktop.accessibility().calls().empty(), length > 2000);
        // The pool has to be released before the task is driven, because the longer text is still
        // waiting for a worker.
        pool.release();
        test::pumpUntil([&] { return !desk.desktop.accessibility().calls().empty() || handle.isFinished(); });
        EXPECT_TRUE(desk.drive(handle).completed);
        EXPECT_EQ(desk.field->text(), result);
    }
}

TEST(DiffApplication, ValueCoordinatesAreMappedAroundSeparatorsOfTheValue) {
    // The value breaks the line after "linn "; the range text has no break there.
    DiffDesk desk(QStringLiteral("first linn second lnie"));
    desk.field->insertValueOnlyText(11, QStringLiteral("\n"));
    const QString value = desk.field->value();
    ASSERT_EQ(value, QStringLiteral("first linn \nsecond lnie"));
    // In the value "lnie" starts at 19, but in the range text at 18, because the line break at 11
    // exists only in the value. Hunks behind the break must be shifted back by one, and the break
    // itself never enters the field's text.
    const DiffApplication outcome =
        desk.apply(value, QStringLiteral("first line \nsecond line"), 0, std::nullopt, Offsets::value);
    EXPECT_EQ(outcome, (DiffApplication{QStringLiteral("first line \nsecond line"), 2, 0, true}));
    EXPECT_EQ(desk.field->text(), QStringLiteral("first line second line"));
}

TEST(DiffApplication, AHunkAcrossASeparatorOfTheValueStopsEveryWrite) {
    // The caller's offsets put the second hunk across the value's line break: not even the first,
    // mappable, hunk is written.
    DiffDesk desk(QStringLiteral("one two"));
    desk.field->insertValueOnlyText(4, QStringLiteral("\n"));
    // The value is "one \ntwo", so units 4 to 7, where the caller expects "two", hold the break
    // and "tw". Ranges have to be mapped before writing begins, or an error here could leave the
    // field half changed.
    EXPECT_EQ(desk.applyFailure(QStringLiteral("one two"), QStringLiteral("One tw0"), 0, Offsets::value),
              Case::unsupportedTextLayout);
    EXPECT_EQ(desk.field->text(), QStringLiteral("one two"));
    // Unchanged text alone would not rule out a write that was later undone, so the calls are
    // counted as well.
    EXPECT_EQ(desk.writes(), 0);
}

} // namespace
} // namespace tazel
