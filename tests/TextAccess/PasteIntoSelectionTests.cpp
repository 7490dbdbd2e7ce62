/*
 * Exercises pasting a correction over a known range by way of the clipboard, in a simulated editor
 * on a virtual clock. PasteDesk sets up the editor and the user's clipboard, start() spawns the
 * paste as a task, and paste() drives that task to its end and turns a TextAccessError into a
 * value. The tests arrange quirks or timed events first, then compare the text, the posted keys,
 * the clipboard and the virtual time spent. SettleProbe runs the wait that follows the paste key
 * on its own and records when it asks its question.
 */
#include "TazelKit/TextAccess/SelectionPaste.h"

#include "TazelKit/TextAccess/KeyCode.h"
#include "TazelKit/TextAccess/PasteSettlement.h"
#include "TazelKit/TextAccess/TextAccessError.h"
#include "tests/Common/LogCapture.h"
#include "tests/Common/SimulatedTextDesk.h"

#include <gtest/gtest.h>

namespace tazel {
namespace {

using namespace std::chrono_literals;
using Case = TextAccessError::Case;
using test::SimulatedTextDesk;

const QString textAccess = QStringLiteral("com.hethan.vossel.textaccess");

// "Hello wrold" with the caret at its end and the user's own text on the clipboard; the paste
// puts "world" over (6, 5).
struct PasteDesk : SimulatedTextDesk {
    // Looked up again at each question through the callback built in start(), so a test can
    // replace it after the desk is built.
    std::function<bool()> shouldContinue = [] { return true; };
    QStringList pastedTypes;
    // The base class is built before this member, so the desktop, the keystroke sender and the
    // clock it refers to already exist.
    SelectionPaste selectionPaste{desktop.platform(), desktop.pasteboard(), *keystrokes, clock};

    PasteDesk() : SimulatedTextDesk(QStringLiteral("Hello wrold")) {
        desktop.pasteboard().setStringByOtherApp(QStringLiteral("the user's clipboard"));
        // Notes the clipboard's types at the moment of command-V. After the call it is too late,
        // because the user's own contents are back by then.
        desktop.keyboard().setAfterKeystroke([this](const SimulatedKeyboard::PostedKeystroke& key) {
            if (key.keyCode == KeyCode::v && desktop.pasteboard().items() &&
                !desktop.pasteboard().items()->empty()) {
                pastedTypes = desktop.pasteboard().items()->front().types;
            }
        });
    }

    // Read as through Accessibility: changes the editor makes late are applied first.
    bool landed() {
        desktop.settle();
        return field->text() == QStringLiteral("Hello world");
    }

    // Returns without driving the task, so that a test can step the clock or cancel in the middle.
    // The range and the expected text are captured by value because the task outlives this
    // function's parameters.
    TaskHandle<void> start(TextRange range = {6, 5}, QString expecting = QStringLiteral("wrold")) {
        return spawn([this, range, expecting]() -> Task<void> {
            std::function<Task<bool>()> asked = [this]() -> Task<bool> { co_return shouldContinue(); };
            std::function<Task<bool>()> consumed = [this]() -> Task<bool> { co_return landed(); };
            co_await selectionPaste.pasteIntoSelection(range, expecting, QStringLiteral("world"), element,
                                                       app, std::move(asked), std::move(consumed));
        });
    }

    // Gives std::nullopt when the paste ends without an error. Exceptions other than
    // TextAccessError pass through to the test.
    std::optional<Case> paste(TextRange range = {6, 5}, QString expecting = QStringLiteral("wrold")) {
        try {
            drive(start(range, expecting));
        } catch (const TextAccessError& error) {
            return error.errorCase();
        }
        return std::nullopt;
    }

    std::vector<quint16> keys() {
        std::vector<quint16> codes;
        for (const auto& posted : desktop.keyboard().posted()) {
            codes.push_back(posted.keyCode);
        }
        return codes;
    }
};

// "Hello " is six characters long, so (6, 5) covers exactly "wrold", and pasting "world" over it
// gives "Hello world".
TEST(PasteIntoSelection, PastesOnceTheCaretIsStillAndRestoresTheClipboard) {
    PasteDesk desk;
    EXPECT_EQ(desk.paste(), std::nullopt);
    EXPECT_TRUE(desk.landed());
    ASSERT_EQ(desk.desktop.keyboard().posted().size(), 1u);
    const auto& key = desk.desktop.keyboard().posted().front();
    EXPECT_EQ(key.keyCode, KeyCode::v);
    EXPECT_EQ(key.flags, EventFlag::command);
    EXPECT_EQ(key.sourceUserData, CGKeystrokeSender::eventMarker);
    EXPECT_EQ(desk.pastedTypes, (QStringList{PasteboardType::string, PasteboardType::concealed}));
    EXPECT_EQ(desk.desktop.pasteboard().string(), QStringLiteral("the user's clipboard"));
    // One 80 ms stillness wait; the paste lands at once and is noticed before the first sleep.
    EXPECT_NEAR(desk.elapsed(), 0.08, 0.002);
}

TEST(PasteIntoSelection, WaitsForACaretThatMovedToStandStill) {
    PasteDesk desk;
    // The caret moves at 40 ms, so the comparison at 80 ms finds a difference. The one at 160 ms
    // finds the caret where it was at 80 ms, and the paste goes on over (6, 5) although the caret
    // now stands at 2.
    desk.desktop.schedule(0.04, [&] { desk.field->setSelection({2, 0}); });
    EXPECT_EQ(desk.paste(), std::nullopt);
    EXPECT_TRUE(desk.landed());
    EXPECT_NEAR(desk.elapsed(), 0.16, 0.002); // the second comparison
}

TEST(PasteIntoSelection, RefusalsBeforeTheClipboardIsTouched) {
    struct Row {
        const char* name;
        // The row lambdas capture nothing, so they convert to a plain function pointer and get the
        // desk they change as an argument.
        void (*setUp)(PasteDesk&);
        bool logsCaretMoving;
    };
    const Row rows[] = {
        {"selection never readable", [](PasteDesk& d) { d.field->setReportsSelection(false); }, true},
        {"caret keeps moving",
         [](PasteDesk& d) {
             // The moves fall at 70, 150, 230, 310 and 390 ms, each 10 ms before a multiple of 80
             // ms, so every comparison in that time sees a caret that has just moved.
             for (int i = 1; i <= 5; ++i) {
                 d.desktop.schedule(0.08 * i - 0.01, [&d, i] { d.field->setSelection({i, 0}); });
             }
         },
         true},
        {"the user types meanwhile",
         [](PasteDesk& d) { d.desktop.schedule(0.04, [&d] { d.desktop.userTypes(QStringLiteral("!")); }); },
         true},
        {"another application is frontmost",
         [](PasteDesk& d) { d.desktop.activate(d.desktop.addApp(QStringLiteral("com.example.other"), {})); },
         false},
        {"the caller says stop", [](PasteDesk& d) { d.shouldContinue = [] { return false; }; }, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PasteDesk desk;
        row.setUp(desk);
        // Counted after the set-up, so that a difference can come only from the paste. An equal
        // count also rules out a clipboard that was loaded and then restored, which its text alone
        // would not show.
        const int writes = desk.desktop.pasteboard().writes();
        test::LogCapture log;
        EXPECT_EQ(desk.paste(), Case::focusChanged);
        EXPECT_EQ(desk.desktop.pasteboard().writes(), writes);
        EXPECT_TRUE(desk.keys().empty());
        // All five rows end in focusChanged; the log line is what separates a caret that would not
        // stand still from a wrong front application or a caller that said stop.
        EXPECT_EQ(log.contains(textAccess, QtInfoMsg, u"Caret moving; not pasting over a live selection"),
                  row.logsCaretMoving);
    }
}

TEST(PasteIntoSelection, RefusalsAfterLoadingRestoreTheClipboard) {
    struct Row {
        const char* name;
        void (*setUp)(PasteDesk&);
        TextRange range;
        const char* expecting;
        Case error;
    };
    // In the first row the range reads "wrold" while the caller expects "world", so the text
    // counts as changed. In the second the expected text is right, but the application ignores the
    // request to select it.
    const Row rows[] = {
        {"range reads something else", [](PasteDesk&) {}, {6, 5}, "world", Case::textChanged},
        {"selection never takes",
         [](PasteDesk& d) { d.app->quirks.ignoresAccessibilityCaret = true; },
         {6, 5},
         "wrold",
         Case::writeVerificationFailed},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PasteDesk desk;
        row.setUp(desk);
        const int writes = desk.desktop.pasteboard().writes();
        EXPECT_EQ(desk.paste(row.range, QString::fromUtf8(row.expecting)), row.error);
        // More writes together with the user's text below mean that the clipboard was loaded and
        // put back, although no key was ever posted.
        EXPECT_GT(desk.desktop.pasteboard().writes(), writes);
        EXPECT_EQ(desk.desktop.pasteboard().string(), QStringLiteral("the user's clipboard"));
        EXPECT_TRUE(desk.keys().empty());
        EXPECT_EQ(desk.field->text(), QStringLiteral("Hello wrold"));
    }
}

TEST(PasteIntoSelection, SelectionThatNeverTakesIsReportedAndTheCaretPutBack) {
    PasteDesk desk;
    // Moves the caret away from the end of the text, where the desk starts, so that the check for
    // (3, 0) proves this very position was put back.
    desk.field->setSelection({3, 0});
    // The editor selects the range but never tells which text is selected.
    desk.field->failAttribute(QStringLiteral("AXSelectedText"), AXError::cannotComplete);
    test::LogCapture log;
    EXPECT_EQ(desk.paste(), Case::writeVerificationFailed);
    EXPECT_EQ(desk.desktop.accessibility().count(SimulatedAccessibility::Call::Kind::write,
                                                 QStringLiteral("AXSelectedTextRange")),
              3); // two attempts, then the caret put back
    // Two selection attempts but one focus request: the field is focused again only for the second
    // attempt.
    EXPECT_EQ(desk.desktop.accessibility().count(SimulatedAccessibility::Call::Kind::write,
                                                 QStringLiteral("AXFocused")),
              1);
    EXPECT_EQ(desk.field->selection(), (TextRange{3, 0}));
    EXPECT_TRUE(log.contains(textAccess, QtWarningMsg,
                             u"AX selection did not take: expected 5 chars at 6, got 0 chars, "
                             u"selectedRange=3,0 focused=true; not pasting"));
}

TEST(PasteIntoSelection, SecondAttemptSucceedsInAnEditorThatNeedsRefocusing) {
    PasteDesk desk;
    // Without a focus request the selected text stays hidden, so the first attempt uses up all its
    // readings. The single AXFocused write then lets the second attempt see "wrold" and paste.
    desk.app->quirks.showsSelectedTextOnlyAfterRefocus = true;
    EXPECT_EQ(desk.paste(), std::nullopt);
    EXPECT_TRUE(desk.landed());
    EXPECT_EQ(desk.desktop.accessibility().count(SimulatedAccessibility::Call::Kind::write,
                                                 QStringLiteral("AXFocused")),
              1);
    // Stillness (80 ms), eight readings 10 ms apart, the 60 ms refocus pause.
    EXPECT_NEAR(desk.elapsed(), 0.08 + 0.08 + 0.06, 0.003);
}

TEST(PasteIntoSelection, NewerClipboardContentsAreLeftAlone) {
    PasteDesk desk;
    desk.app->quirks.ignoresPaste = true; // the settle wait runs its full length
    // Another application copies 50 ms after the paste key, while the paste is still being waited
    // for. Restoring the old contents after that would destroy what the user copied last.
    desk.desktop.keyboard().setAfterKeystroke([&](const SimulatedKeyboard::PostedKeystroke&) {
        desk.desktop.schedule(
            0.05, [&] { desk.desktop.pasteboard().setStringByOtherApp(QStringLiteral("newer")); });
    });
    // No error, although the editor ignored the key: once command-V is posted, a paste that never
    // shows is not reported as a failure.
    EXPECT_EQ(desk.paste(), std::nullopt);
    EXPECT_EQ(desk.desktop.pasteboard().string(), QStringLiteral("newer"));
    // The settle wait, then the hold for a paste that never shows.
    EXPECT_NEAR(desk.elapsed(), 0.08 + 0.8, 0.002);
}

TEST(PasteIntoSelection, ASlowEditorPastesOurTextAndNeverTheUsersClipboard) {
    struct Row {
        const char* name;
        double keyDelay;
    };
    // 0.04 s: the selection shows on a later reading of the first attempt. 0.2 s: only on the
    // second attempt, and the paste lands after the settle wait.
    for (const Row& row : {Row{"a little late", 0.04}, Row{"0.2 s late", 0.2}}) {
        SCOPED_TRACE(row.name);
        PasteDesk desk;
        // Keys take effect this many seconds late, so the editor reads the clipboard well after
        // command-V was posted. If the user's contents were back by then, they would be pasted
        // into the document.
        desk.app->quirks.keyDelay = row.keyDelay;
        const QString password = QStringLiteral("hunter2-correct-horse");
        desk.desktop.pasteboard().setStringByOtherApp(password);
        // Driven directly and not through paste(), which would turn a TextAccessError into a
        // return value that is easily overlooked.
        EXPECT_NO_THROW(desk.drive(desk.start()));
        EXPECT_EQ(desk.field->text(), QStringLiteral("Hello world"));
        EXPECT_FALSE(desk.field->text().contains(password));
        EXPECT_EQ(desk.desktop.pasteboard().string(), password);
    }
}

TEST(PasteIntoSelection, CancellationDuringTheSettleWaitRestoresTheClipboard) {
    PasteDesk desk;
    // An ignored paste is never seen to land, which keeps the task in its wait long enough to be
    // cancelled there.
    desk.app->quirks.ignoresPaste = true;
    auto handle = desk.start();
    // Steps 1 ms at a time and stops as soon as the paste key appears, so the cancellation falls
    // just after it. The limit of 100 ms leaves room for the 80 ms stillness wait, and the
    // assertion below catches a key that never came.
    for (int i = 0; i < 100 && desk.keys().empty(); ++i) {
        desk.clock.advance(1ms);
        test::pumpMainLoop();
    }
    ASSERT_EQ(desk.keys(), (std::vector<quint16>{KeyCode::v}));
    handle.cancel();
    // Driving the handle rethrows the cancellation; the clipboard has to be restored on this way
    // out too.
    EXPECT_THROW(desk.drive(handle), CancellationError);
    EXPECT_EQ(desk.desktop.pasteboard().string(), QStringLiteral("the user's clipboard"));
}

// The times (since the call) at which a settle wait asks whether the paste landed.
struct SettleProbe {
    SimulatedTextDesk desk;
    std::vector<double> asked;
    // Counted from one: with 3, the first two questions are answered no and the third yes.
    int landsAtQuestion = 0; // 0: never

    std::vector<double> run(double timeout) {
        // Sets the zero point, so that the recorded times count from the start of the wait and not
        // from the building of the desk.
        desk.restartTimer();
        desk.run([this, timeout]() -> Task<void> {
            co_await PasteSettlement::wait(desk.clock, timeout, [this] {
                // Recorded before the answer is worked out, so the size used below already
                // includes the present question.
                asked.push_back(desk.elapsed());
                return landsAtQuestion != 0 && int(asked.size()) >= landsAtQuestion;
            });
        });
        return asked;
    }
};

TEST(PasteSettlement, AsksWithABackOffUntilTheTimeOut) {
    SettleProbe probe;
    const std::vector<double> asked = probe.run(0.15);
    // The gaps are 5, 10, 20, 40, 40 and 35 ms: they double up to 40 ms and then stay there. A
    // further full gap would end at 155 ms, so the last is cut short and the final question falls
    // exactly on the time-out.
    const std::vector<double> expected{0, 0.005, 0.015, 0.035, 0.075, 0.115, 0.15};
    // Has to stop the test on a mismatch, since the loop indexes both lists by the expected size.
    ASSERT_EQ(asked.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(asked[i], expected[i], 1e-6) << i;
    }
}

TEST(PasteSettlement, ReturnsWhenConsumedOrWithoutTime) {
    {
        SettleProbe probe;
        probe.landsAtQuestion = 1;
        // The first question comes before any sleep, so a paste that has already landed costs no
        // time.
        EXPECT_EQ(probe.run(0.15), (std::vector<double>{0}));
    }
    {
        SettleProbe probe;
        probe.landsAtQuestion = 3;
        EXPECT_EQ(probe.run(0.15).size(), 3u);
        // The third question comes after gaps of 5 and 10 ms.
        EXPECT_NEAR(probe.desk.elapsed(), 0.015, 1e-6);
    }
    {
        SettleProbe probe;
        // Even with no time at all the question is asked once, so a paste that landed at once is
        // still noticed.
        EXPECT_EQ(probe.run(0).size(), 1u);
    }
    {
        // Less time left than the clock can count: over, not a sleep of nothing again and again.
        SettleProbe probe;
        EXPECT_EQ(probe.run(1e-10).size(), 1u);
    }
}

TEST(PasteSettlement, CancelledTaskThrowsBeforeAsking) {
    SimulatedTextDesk desk;
    int asked = 0;
    // The task swallows the cancellation thrown by its sleep and carries on, so it enters the wait
    // already cancelled.
    auto handle = spawn([&]() -> Task<void> {
        try {
            co_await sleepFor(desk.clock, 1s);
        } catch (const CancellationError&) {
            // go on in the cancelled task
        }
        // The answer would be yes at the very first question and end the wait normally, so a count
        // of zero shows that cancellation is checked before asking.
        co_await PasteSettlement::wait(desk.clock, 0.15, [&] { return ++asked > 0; });
    });
    handle.cancel();
    EXPECT_THROW(desk.drive(handle), CancellationError);
    EXPECT_EQ(asked, 0);
}

} // namespace
} // namespace tazel
