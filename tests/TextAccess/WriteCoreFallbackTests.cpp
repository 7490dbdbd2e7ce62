/*
 * Runs the correction of "wrold" to "world" against simulated editors that ignore accessibility
 * writes or caret settings, and checks the ways round them: pasting, and placing the caret with
 * keys. A case builds a WriteDesk, sets the user's caret and the editor's quirks, and only then
 * starts the write. Simulated time passes while the write runs, so waits can be asserted in
 * seconds. Afterwards the field, the clipboard, the posted keys and the log are compared with what
 * the chosen way should leave behind.
 */
#include "tests/TextAccess/WriteDesk.h"

#include "TazelKit/TextAccess/KeyCode.h"
#include "tests/Common/LogCapture.h"
#include "tests/Common/QtPrinters.h"

#include <gtest/gtest.h>

namespace tazel {
namespace {

using test::WriteDesk;
using Case = TextAccessError::Case;
using Kind = SimulatedAccessibility::Call::Kind;

const QString& textAccess = test::textAccessLog;
const QString& original = test::sampleText;
const QString& corrected = test::sampleCorrection;

// "wrold" at 6 becomes "world"; the caret is wanted at `caret`. Nothing on success.
std::optional<Case> write(WriteDesk& desk, qsizetype caret, bool allowWholeValueFallback,
                          bool allowPasteFallback) {
    // A TextAccessError is reduced to its case so that a test can compare the outcome with one
    // value. No other exception type is caught, so a cancellation cannot pass for a failed write.
    return desk.run(
        [&desk, caret, allowWholeValueFallback, allowPasteFallback]() -> Task<std::optional<Case>> {
            std::optional<Case> failure;
            WriteOptions options{.allowWholeValueFallback = allowWholeValueFallback,
                                 .allowPasteFallback = allowPasteFallback};
            try {
                co_await desk.provider.writeCore({6, 5}, QStringLiteral("wrold"), QStringLiteral("world"),
                                                 desk.field->handle(), desk.app->processIdentifier(), caret,
                                                 std::move(options));
            } catch (const TextAccessError& error) {
                failure = error.errorCase();
            }
            co_return failure;
        });
}

// The codes keep the order of posting. Keys pressed by the simulated user are not among them, so
// an empty result means that the write itself sent nothing.
std::vector<quint16> postedKeys(WriteDesk& desk) {
    std::vector<quint16> keys;
    for (const auto& posted : desk.desktop.keyboard().posted()) {
        keys.push_back(posted.keyCode);
    }
    return keys;
}

TEST(WriteCorePaste, PastesWhereTheAccessibilityWritesAreIgnored) {
    struct Row {
        const char* name;
        bool alreadyKnown; // the application is on the stored list from an earlier run
        double seconds;
    };
    // The first duration is 0.84 s spent finding out that the selected-text write had no effect,
    // plus 0.08 s for the paste. A remembered application costs only the 0.08 s.
    const Row rows[] = {
        {"after the selected-text write was found ignored", false, 0.92},
        {"straight away for an application known to ignore it", true, 0.08},
    };
    for (const Row& row : rows) {
        WriteDesk desk(original);
        // Caret 3 lies outside the target, so the 11 expected afterwards can only come from the
        // write.
        desk.field->setSelection({3, 0});
        desk.app->quirks.ignoresSelectedTextWrites = true;
        if (row.alreadyKnown) {
            // Must happen before the write, which then skips the selected-text attempt. It also
            // means the stored-list check at the end holds for both rows, with a single entry each
            // time.
            desk.engine.rememberAppIgnoresSelectedTextWrite(desk.identifier());
        }
        // Content from another application is placed here first so that the later check shows
        // whether the paste gave it back.
        desk.desktop.pasteboard().setStringByOtherApp(QStringLiteral("the user's clipboard"));
        test::LogCapture log;
        EXPECT_EQ(write(desk, 11, false, true), std::nullopt) << row.name;
        EXPECT_EQ(desk.field->text(), corrected) << row.name;
        EXPECT_EQ(desk.field->selection(), (TextRange{11, 0})) << row.name;
        // One V and no arrow keys: the caret got to 11, the end of the new word (6 + 5), without
        // keyboard help.
        EXPECT_EQ(postedKeys(desk), std::vector<quint16>{KeyCode::v}) << row.name;
        EXPECT_EQ(desk.desktop.pasteboard().string(), QStringLiteral("the user's clipboard")) << row.name;
        EXPECT_NEAR(desk.elapsed(), row.seconds, 0.011) << row.name;
        EXPECT_EQ(desk.desktop.accessibility().count(Kind::write, QStringLiteral("AXSelectedText")),
                  row.alreadyKnown ? 0 : 1)
            << row.name;
        EXPECT_TRUE(
            log.contains(textAccess, QtInfoMsg,
                         QString(QStringLiteral("Selected-text write ignored by ") + desk.identifier() +
                                 QStringLiteral("; pasting into the AX selection instead"))))
            << row.name;
        EXPECT_EQ(desk.storedIgnoredApps(), QStringList{desk.identifier()}) << row.name;
    }
}

TEST(WriteCorePaste, AnIgnoredPasteEndsInVerificationFailure) {
    WriteDesk desk(original);
    desk.field->setSelection({3, 0});
    desk.app->quirks.ignoresSelectedTextWrites = true;
    desk.app->quirks.ignoresPaste = true;
    test::LogCapture log;
    // The whole-value fallback is off, so the paste is the last way left; once it has no effect,
    // the write can only fail.
    EXPECT_EQ(write(desk, 11, false, true), Case::writeVerificationFailed);
    EXPECT_EQ(desk.field->text(), original);
    EXPECT_EQ(desk.field->selection(), (TextRange{3, 0})); // the user's caret is put back
    EXPECT_TRUE(
        log.contains(textAccess, QtWarningMsg,
                     QString(QStringLiteral("AX write verification failed in ") + desk.identifier())));
}

TEST(WriteCorePaste, KeyPressOrCancellationWhileWaitingToPasteEndsThePaste) {
    for (const bool cancel : {false, true}) {
        WriteDesk desk(original);
        TypingGuard guard = desk.typingGuard();
        ASSERT_TRUE(guard.begin());
        desk.field->setSelection({3, 0});
        desk.app->quirks.ignoresSelectedTextWrites = true;
        // With the application remembered, the write goes straight to the paste, which takes about
        // 0.08 s in all. The event at 0.04 s therefore falls inside the wait before the V key;
        // otherwise it would hit the read-back of the selected text.
        desk.engine.rememberAppIgnoresSelectedTextWrite(desk.identifier());
        desk.desktop.pasteboard().setStringByOtherApp(QStringLiteral("the user's clipboard"));
        std::exception_ptr failure;
        const auto handle = spawn([&]() -> Task<void> {
            WriteOptions options{.allowPasteFallback = true};
            try {
                co_await desk.provider.writeCore({6, 5}, QStringLiteral("wrold"), QStringLiteral("world"),
                                                 desk.field->handle(), desk.app->processIdentifier(), 11,
                                                 std::move(options));
            } catch (...) {
                // Everything is caught because the two runs end in different types:
                // CancellationError for the cancelled task, TextAccessError for the key press.
                failure = std::current_exception();
            }
        });
        test::LogCapture log;
        desk.events.emplace(0.04, [&] {
            if (cancel) {
                handle.cancel();
            } else {
                desk.desktop.userTypes(QStringLiteral("x"));
            }
        });
        desk.drive(handle);
        guard.end();
        ASSERT_TRUE(failure);
        if (cancel) {
            EXPECT_THROW(std::rethrow_exception(failure), CancellationError);
            EXPECT_EQ(desk.field->text(), original);
        } else {
            try {
                std::rethrow_exception(failure);
            } catch (const TextAccessError& error) {
                EXPECT_EQ(error.errorCase(), Case::focusChanged); // the paste's own error, unchanged
            }
            // The letter went in at the user's caret, 3. Had the target range been selected at
            // that moment, the "x" would have replaced "wrold".
            EXPECT_EQ(desk.field->text(), QStringLiteral("Helxlo wrold, how are you?"));
            EXPECT_TRUE(
                log.contains(textAccess, QtInfoMsg, u"Write interrupted by input; caret recovery: none"));
        }
        EXPECT_TRUE(desk.desktop.keyboard().posted().empty());
        EXPECT_EQ(desk.desktop.pasteboard().string(), QStringLiteral("the user's clipboard"));
        EXPECT_FALSE(desk.engine.activeWrite());
    }
}

TEST(WriteCoreCaret, CaretIsPlacedByKeyboardWhereTheEditorIgnoresTheAccessibilityCaret) {
    struct Row {
        const char* name;
        std::function<void(WriteDesk&)> setUp;
        qsizetype caret;
        TextRange selection;
        std::vector<quint16> keys;
        bool notConfirmedMessage;
    };
    // For caret 3, selecting the unit at 2 and pressing the right arrow collapses the selection to
    // its end, which is 3. Caret 0 has no unit before it to select, hence the separate key for the
    // start of the text.
    const Row rows[] = {
        {"a collapsed caret is ignored: the letter before the target and the right arrow",
         [](WriteDesk& desk) { desk.app->quirks.ignoresCollapsedAccessibilityCaret = true; },
         3,
         {3, 0},
         {KeyCode::rightArrow},
         false},
        {"at the very start: Command-Up",
         [](WriteDesk& desk) { desk.app->quirks.ignoresCollapsedAccessibilityCaret = true; },
         0,
         {0, 0},
         {KeyCode::upArrow},
         false},
        {"a caret that cannot be selected at all is left where the editor put it",
         [](WriteDesk& desk) {
             // Text markers open the direct range replacement, which needs no selection. Without
             // them this quirk would make the write itself fail, not just the caret placement.
             desk.field->setSupportsTextMarkers(true);
             desk.app->quirks.ignoresAccessibilityCaret = true;
         },
         11,
         {3, 0},
         {},
         true},
    };
    for (const Row& row : rows) {
        WriteDesk desk(original);
        desk.field->setSelection({3, 0});
        row.setUp(desk);
        test::LogCapture log;
        EXPECT_EQ(write(desk, row.caret, false, false), std::nullopt) << row.name;
        EXPECT_EQ(desk.field->text(), corrected) << row.name;
        EXPECT_EQ(desk.field->selection(), row.selection) << row.name;
        EXPECT_EQ(postedKeys(desk), row.keys) << row.name;
        // Compared in both directions: a caret placed by keyboard must not log the message, while
        // an unplaced one must, although the write still counts as a success.
        EXPECT_EQ(log.contains(textAccess, QtInfoMsg,
                               QString(QStringLiteral("Editor did not confirm caret restoration in ") +
                                       desk.identifier())),
                  row.notConfirmedMessage)
            << row.name;
    }
}

} // namespace
} // namespace tazel
