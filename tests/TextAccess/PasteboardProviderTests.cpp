/*
 * Exercises reading and replacing text in another application purely with the copy, select-all and
 * paste shortcuts. ClipboardDesk joins a simulated desktop, a text field and the provider on one
 * virtual clock; its helpers spawn a provider call and step the clock until it ends. capture()
 * returns a TextCapture, which the tests hand on to replace() as the target. Through every path
 * the user's clipboard has to come back, unless someone else wrote to it in the meantime.
 */
#include "TazelKit/TextAccess/PasteboardProvider.h"

#include "Platform/Simulated/SimulatedDesktop.h"
#include "TazelKit/Support/Async/Async.h"
#include "TazelKit/Support/Async/VirtualClock.h"
#include "TazelKit/TextAccess/KeyCode.h"
#include "TazelKit/TextAccess/TextAccessError.h"
#include "tests/Common/AsyncTesting.h"

#include <gtest/gtest.h>

namespace tazel {
namespace {

using namespace std::chrono_literals;
using Case = TextAccessError::Case;

// The members are built in the order they are declared and lean on the earlier ones: the desktop
// on the clock, the field on the application, the provider on the desktop and the clock. Keep that
// order when adding to them.
struct ClipboardDesk {
    VirtualClock clock;
    // The desktop reads the same clock as the provider, so scheduled changes and waits share one
    // timeline. The lambda holds this, so a desk must stay where it was built.
    SimulatedDesktop desktop{[this] { return clock.uptimeSeconds(); }};
    SimulatedAppPtr self = desktop.addSelf();
    SimulatedAppPtr app =
        desktop.addApp(QStringLiteral("com.tinyspeck.slackmacgap"), QStringLiteral("Slack"));
    std::shared_ptr<SimulatedTextElement> field = app->addFocusedTextField(QStringLiteral("Hello wrold"));
    // The last two arguments are seconds, and the times expected below rest on them: a copy that
    // never comes costs 0.3 s, and the settle wait after a paste takes 0.15 s.
    PasteboardProvider provider{desktop.platform(), std::make_shared<CGKeystrokeSender>(desktop.keyboard()),
                                clock, 0.3, 0.15};
    double started = 0;

    ClipboardDesk() {
        desktop.activate(app);
        desktop.pasteboard().setStringByOtherApp(QStringLiteral("the user's clipboard"));
        started = clock.uptimeSeconds();
    }

    double elapsed() const { return clock.uptimeSeconds() - started; }

    // Runs the task to its end, moving the virtual clock in small steps while it waits.
    template <class T>
    T drive(const TaskHandle<T>& handle) {
        // The loop is pumped before the clock moves, so a task that needs no time ends with the
        // clock unchanged. The limit of 2000 steps of 5 ms lets a stuck task use about 10 s of
        // virtual time instead of hanging the test.
        for (int step = 0; step < 2000 && !handle.isFinished(); ++step) {
            test::pumpMainLoop();
            if (!handle.isFinished()) {
                clock.advance(5ms);
            }
        }
        // Also the place where an exception from the task comes out, which captureFailure() and
        // the error rows rely on.
        return handle.result();
    }

    // Without a process identifier the capture goes to the frontmost application.
    TextCapture capture(std::optional<qint32> pid = std::nullopt) {
        return drive(spawn([this, pid]() -> Task<TextCapture> { co_return co_await provider.capture(pid); }));
    }

    std::optional<Case> captureFailure() {
        try {
            capture();
        } catch (const TextAccessError& error) {
            return error.errorCase();
        }
        return std::nullopt;
    }

    // By default shouldContinue is an empty function, which has to count as permission to go on.
    void replace(const TextCapture& target, const QString& text, std::function<bool()> shouldContinue = {}) {
        drive(spawn([this, target, text, shouldContinue]() -> Task<void> {
            co_await provider.replace(target, text, shouldContinue);
        }));
    }

    // Besides listing the key codes, this checks that each keystroke is marked on both key down
    // and key up and has command as its only flag.
    std::vector<quint16> keys() {
        std::vector<quint16> codes;
        for (const auto& posted : desktop.keyboard().posted()) {
            EXPECT_EQ(posted.sourceUserData, CGKeystrokeSender::eventMarker);
            EXPECT_EQ(posted.keyUpSourceUserData, CGKeystrokeSender::eventMarker);
            EXPECT_EQ(posted.flags, EventFlag::command);
            codes.push_back(posted.keyCode);
        }
        return codes;
    }
};

TEST(PasteboardProvider, CapturesTheSelectionAndRestoresTheClipboard) {
    ClipboardDesk desk;
    desk.field->setSelection({6, 5});
    const TextCapture capture = desk.capture();
    EXPECT_EQ(capture.text, QStringLiteral("wrold"));
    EXPECT_TRUE(capture.hadSelection);
    // A capture made this way knows neither range nor element, so a later paste lands on whatever
    // is selected in the application.
    EXPECT_FALSE(capture.selectedRange);
    EXPECT_FALSE(capture.element);
    EXPECT_EQ(capture.app, desk.app);
    EXPECT_EQ(capture.path, TextPath::pasteboard);
    EXPECT_EQ(desk.keys(), (std::vector<quint16>{KeyCode::c}));
    EXPECT_EQ(desk.desktop.pasteboard().string(), QStringLiteral("the user's clipboard"));
}

TEST(PasteboardProvider, SelectsEverythingWhenNothingWasSelected) {
    ClipboardDesk desk;
    desk.field->setSelection({3, 0});
    const TextCapture capture = desk.capture();
    EXPECT_EQ(capture.text, QStringLiteral("Hello wrold"));
    EXPECT_FALSE(capture.hadSelection);
    // The first copy finds a bare caret and brings nothing, so after its time-out everything is
    // selected and copied again.
    EXPECT_EQ(desk.keys(), (std::vector<quint16>{KeyCode::c, KeyCode::a, KeyCode::c}));
    EXPECT_EQ(desk.field->selection(), (TextRange{0, 11})); // left with everything selected
    EXPECT_NEAR(desk.elapsed(), 0.34, 0.02);                // one copy time-out and the pause
    EXPECT_EQ(desk.desktop.pasteboard().string(), QStringLiteral("the user's clipboard"));
}

TEST(PasteboardProvider, TargetThatNeverCopiesTimesOut) {
    ClipboardDesk desk;
    desk.app->quirks.ignoresCopy = true;
    desk.field->setSelection({0, 5});
    const auto before = desk.desktop.pasteboard().items();
    EXPECT_EQ(desk.captureFailure(), Case::pasteboardTimeout);
    // Two copies time out, one before and one after select all: 0.3 + 0.3 s, and the 0.04 s pause
    // between them makes 0.64 s.
    EXPECT_NEAR(desk.elapsed(), 0.64, 0.02);
    ASSERT_TRUE(desk.desktop.pasteboard().items());
    EXPECT_EQ(desk.desktop.pasteboard().items()->size(), before->size());
    EXPECT_EQ(desk.desktop.pasteboard().string(), QStringLiteral("the user's clipboard"));
}

TEST(PasteboardProvider, CaptureRefusals) {
    struct Row {
        const char* name;
        void (*setUp)(ClipboardDesk&);
        Case error;
        bool touchesClipboard;
    };
    const Row rows[] = {
        {"selection of spaces",
         [](ClipboardDesk& d) {
             // (1, 3) covers just the three spaces between the letters. The copy itself works, so
             // the result is emptyText and not a time-out.
             d.field->setText(QStringLiteral("a   b")), d.field->setSelection({1, 3});
         },
         Case::emptyText, true},
        {"not trusted", [](ClipboardDesk& d) { d.desktop.accessibility().setTrusted(false); },
         Case::notTrusted, false},
        {"no application", [](ClipboardDesk& d) { d.desktop.activate(nullptr); }, Case::noFocusedApplication,
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ClipboardDesk desk;
        row.setUp(desk);
        const int writes = desk.desktop.pasteboard().writes();
        EXPECT_EQ(desk.captureFailure(), row.error);
        // A capture refused for lack of trust or of an application must stop before its first
        // clipboard write; the row with spaces has to copy before it can tell.
        EXPECT_EQ(desk.desktop.pasteboard().writes() != writes, row.touchesClipboard);
        EXPECT_EQ(desk.desktop.pasteboard().string(), QStringLiteral("the user's clipboard"));
    }
}

TEST(PasteboardProvider, ActivatesATargetThatIsNotFrontmost) {
    ClipboardDesk desk;
    desk.field->setSelection({0, 5});
    // Puts this program in front, so the capture has to bring the target forward first; otherwise
    // command-C would go to the wrong application.
    desk.desktop.activate(desk.self);
    const TextCapture capture = desk.capture(desk.app->processIdentifier());
    EXPECT_EQ(capture.text, QStringLiteral("Hello"));
    EXPECT_EQ(desk.desktop.frontmost(), desk.app);
    EXPECT_GE(desk.elapsed(), 0.15);
}

TEST(PasteboardProvider, ReplacePastesAConcealedItemAndRestores) {
    ClipboardDesk desk;
    desk.field->setSelection({6, 5});
    const TextCapture capture = desk.capture();
    QStringList pastedTypes;
    // Installed after the capture, so it sees only the keys of the replacement. Reading the first
    // item unchecked relies on the text being on the clipboard before command-V is posted.
    desk.desktop.keyboard().setAfterKeystroke([&](const SimulatedKeyboard::PostedKeystroke& key) {
        if (key.keyCode == KeyCode::v) {
            pastedTypes = desk.desktop.pasteboard().items()->front().types;
        }
    });
    desk.replace(capture, QStringLiteral("world"));
    EXPECT_EQ(desk.field->text(), QStringLiteral("Hello world"));
    EXPECT_EQ(pastedTypes, (QStringList{PasteboardType::string, PasteboardType::concealed}));
    EXPECT_EQ(desk.desktop.pasteboard().string(), QStringLiteral("the user's clipboard"));
}

TEST(PasteboardProvider, ASlowEditorCopiesAndPastesWithTheUsersClipboardKeptOutOfTheField) {
    ClipboardDesk desk;
    // 0.2 s lies between the two limits: it is under the 0.3 s copy time-out, so the copies still
    // succeed, but over the 0.15 s settle wait. Restoring the clipboard as soon as that wait ends
    // would put the password into the field.
    desk.app->quirks.keyDelay = 0.2; // select all, copy and paste each land 0.2 s late
    const QString password = QStringLiteral("hunter2-correct-horse");
    desk.desktop.pasteboard().setStringByOtherApp(password);
    // A bare caret at the end forces the select-all route, which is why the replacement below is
    // the whole sentence and not one word.
    desk.field->setSelection({11, 0});

    const TextCapture capture = desk.capture();
    EXPECT_EQ(capture.text, QStringLiteral("Hello wrold"));
    EXPECT_FALSE(capture.hadSelection);
    EXPECT_EQ(desk.desktop.pasteboard().string(), password);

    desk.replace(capture, QStringLiteral("Hello world"));
    EXPECT_EQ(desk.field->text(), QStringLiteral("Hello world"));
    EXPECT_EQ(desk.desktop.pasteboard().string(), password);
}

TEST(PasteboardProvider, ReplaceIntoAnUnreadableFieldKeepsTheSettleDelay) {
    ClipboardDesk desk;
    // With the field unreadable, nothing can tell that the paste has landed, so the full delay is
    // kept even though this editor pastes at once.
    desk.app->quirks.noAccessibility = true;
    desk.field->setSelection({6, 5});
    const TextCapture capture = desk.capture();
    // Restarts the measurement, leaving out the time the capture took.
    desk.started = desk.clock.uptimeSeconds();
    desk.replace(capture, QStringLiteral("world"));
    EXPECT_EQ(desk.field->text(), QStringLiteral("Hello world"));
    EXPECT_EQ(desk.desktop.pasteboard().string(), QStringLiteral("the user's clipboard"));
    // The tolerance is a little more than one 5 ms step of drive(), which can overshoot the end of
    // the wait by that much.
    EXPECT_NEAR(desk.elapsed(), 0.15, 0.006);
}

TEST(PasteboardProvider, ReplaceLeavesNewerClipboardContentsAlone) {
    ClipboardDesk desk;
    desk.field->setSelection({6, 5});
    const TextCapture capture = desk.capture();
    // A clipboard manager writes 50 ms into the settle pause.
    desk.desktop.keyboard().setAfterKeystroke([&](const SimulatedKeyboard::PostedKeystroke& key) {
        if (key.keyCode == KeyCode::v) {
            desk.desktop.schedule(
                0.05, [&] { desk.desktop.pasteboard().setStringByOtherApp(QStringLiteral("newer")); });
        }
    });
    desk.replace(capture, QStringLiteral("world"));
    EXPECT_EQ(desk.field->text(), QStringLiteral("Hello world"));
    EXPECT_EQ(desk.desktop.pasteboard().string(), QStringLiteral("newer"));
}

TEST(PasteboardProvider, ReplaceChecksWhoIsFrontmost) {
    struct Row {
        const char* name;
        void (*setUp)(ClipboardDesk&);
        bool shouldContinue;
        // std::nullopt means that the replacement has to succeed.
        std::optional<Case> error;
    };
    const Row rows[] = {
        {"this program's panel is frontmost", [](ClipboardDesk& d) { d.desktop.activate(d.self); }, true,
         std::nullopt},
        {"a third application is frontmost",
         [](ClipboardDesk& d) {
             d.desktop.activate(d.desktop.addApp(QStringLiteral("com.example.other"), {}));
         },
         true, Case::focusChanged},
        {"nothing is frontmost", [](ClipboardDesk& d) { d.desktop.activate(nullptr); }, true,
         Case::focusChanged},
        {"the caller says stop", [](ClipboardDesk&) {}, false, Case::focusChanged},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ClipboardDesk desk;
        desk.field->setSelection({6, 5});
        const TextCapture capture = desk.capture();
        // Applied after the capture, so the front application changes between reading and
        // replacing, as when a user switches windows.
        row.setUp(desk);
        const int writes = desk.desktop.pasteboard().writes();
        std::optional<Case> error;
        try {
            desk.replace(capture, QStringLiteral("world"), [&] { return row.shouldContinue; });
        } catch (const TextAccessError& failure) {
            error = failure.errorCase();
        }
        EXPECT_EQ(error, row.error);
        // The text changes exactly when no error is reported; a refusal must not leave a paste
        // behind.
        EXPECT_EQ(desk.field->text() == QStringLiteral("Hello world"), !row.error);
        if (row.error) {
            EXPECT_EQ(desk.desktop.pasteboard().writes(), writes); // clipboard untouched
        } else {
            // This program's own panel in front is no obstacle: the target is brought forward
            // again before the paste.
            EXPECT_EQ(desk.desktop.frontmost(), desk.app);
        }
        EXPECT_EQ(desk.desktop.pasteboard().string(), QStringLiteral("the user's clipboard"));
    }
}

// Once the paste key is posted the paste is made: a cancellation then lets it land (a slow editor
// reads the clipboard late) and the call ends as done, with the user's clipboard back.
TEST(PasteboardProvider, ACancellationAfterThePasteKeyLetsThePasteLand) {
    ClipboardDesk desk;
    desk.field->setSelection({6, 5});
    const TextCapture capture = desk.capture();
    // Set after the capture, so only the paste is slow.
    desk.app->quirks.keyDelay = 0.1;
    auto handle =
        spawn([&]() -> Task<void> { co_await desk.provider.replace(capture, QStringLiteral("world")); });
    // One pump without moving the clock takes the task past posting the key and into its first
    // wait, so the cancellation below comes after command-V.
    test::pumpMainLoop();
    EXPECT_FALSE(handle.isFinished()); // in the settle pause
    handle.cancel();
    // A cancellation that got through would be rethrown here.
    EXPECT_NO_THROW(desk.drive(handle));
    EXPECT_EQ(desk.field->text(), QStringLiteral("Hello world"));
    EXPECT_EQ(desk.desktop.pasteboard().string(), QStringLiteral("the user's clipboard"));
}

} // namespace
} // namespace tazel
