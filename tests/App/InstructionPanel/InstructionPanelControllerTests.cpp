/*
 * Drives the instruction panel's controller on a simulated desktop: open the panel over the
 * focused field, type an instruction, queue a scripted reply, press Return, let the pending work
 * run, then check panel, field, log and busy flag. A session goes from input to loading. From
 * there an edit is written and the panel closes, an answer appears in the input, a failed request
 * returns to input with a message, and a changed field or failed write ends in the dismissed state
 * with the panel still visible. The shared busy flag is held from opening until the tear-down
 * ends, so the tests expect one rise and one fall per opening.
 */
#include "App/InstructionPanel/InstructionPanelController.h"
#include "tests/App/InstructionPanel/InstructionPanelDesk.h"
#include "tests/Common/LogCapture.h"
#include "tests/Common/QtPrinters.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace tazel {
namespace {

using namespace std::chrono_literals;
using Kind = InstructionSession::State::Kind;
using Step = test::ScriptedInstructionProvider::Step;
using test::InstructionPanelDesk;

const QString overlayCategory = QStringLiteral("com.hethan.vossel.overlay");

// Compares whole messages within the one category, so a check that a line is absent has to spell
// it exactly as the controller logs it.
bool logged(const test::LogCapture& log, const QString& line) {
    for (const test::LogEntry& entry : log.entries(overlayCategory)) {
        if (entry.message == line) {
            return true;
        }
    }
    return false;
}

// An editor that takes an instruction's text only through the clipboard: the write posts the
// program's own Ctrl+V. The text-access layer remembers for the whole process which applications
// ignore selected-text writes, so this editor has an identifier of its own.
const QString pasteOnlyEditor = QStringLiteral("org.example.PasteOnlyEditor");

// Closes both direct ways of writing, selected text and range replacement, which leaves the paste.
// Use it on a desk built with pasteOnlyEditor: under the default identifier the process-wide
// memory would carry over into other tests.
void pastesOnly(InstructionPanelDesk& desk) {
    desk.app->quirks.ignoresSelectedTextWrites = true;
    desk.app->quirks.lacksRangeReplacement = true;
}

TEST(InstructionPanelTrigger, RefusesInOrderWithALogLineOnly) {
    struct Case {
        const char* name;
        bool open;
        bool busy;
        bool allowed;
        const char* reason;
    };
    // Each row leaves the later reasons true as well, so the logged reason shows the order of the
    // checks. With a panel open, busy and not allowed hold too, yet the open request is the one
    // reported.
    const Case cases[] = {
        {"a field is open", true, true, false, "previous request still open"},
        {"busy", false, true, false, "busy"},
        {"not allowed", false, false, false, "not allowed"},
    };
    for (const Case& c : cases) {
        InstructionPanelDesk desk;
        if (c.open) {
            desk.showPanel();
            ASSERT_TRUE(desk.controller->isShown()) << c.name;
        }
        desk.activity.isBusy = c.busy;
        desk.allowed = c.allowed;
        // Opening the panel in the first row already recorded a change; clearing it leaves
        // whatever the refused call would add.
        desk.busyChanges.clear();
        // Null in the rows without a panel, the open target in the first. An unchanged pointer
        // means the refused call neither dropped the open session nor began another.
        AXInstructionTarget* before = desk.controller->target();
        test::LogCapture log;
        desk.controller->show();
        EXPECT_TRUE(logged(log, QStringLiteral("Instruction panel ignored: %1").arg(c.reason))) << c.name;
        EXPECT_FALSE(logged(log, QStringLiteral("Instruction panel capture started"))) << c.name;
        EXPECT_EQ(desk.controller->target(), before) << c.name;
        EXPECT_TRUE(desk.busyChanges.empty()) << c.name;
    }
}

TEST(InstructionPanelTrigger, RefusedFieldShowsNothing) {
    InstructionPanelDesk desk(QStringLiteral("hunter2"));
    desk.field->setSecure(true);
    test::LogCapture log;
    desk.showPanel();
    EXPECT_TRUE(logged(log, QStringLiteral("Instruction panel capture rejected: secure")));
    EXPECT_EQ(desk.controller->target(), nullptr);
    EXPECT_FALSE(desk.panel().isVisible());
    EXPECT_FALSE(desk.activity.isBusy);
    // The refusal comes before the busy flag is raised, so not even a short true and false pair
    // may show up.
    EXPECT_TRUE(desk.busyChanges.empty());
    // The content of a secure field must stay out of the log, also in the line that reports the
    // rejection.
    EXPECT_FALSE(log.anyMessageContains(u"hunter2"));
}

TEST(InstructionPanelShow, AnchorsToCaretFieldOrPointer) {
    enum class Layout { caret, frameOnly, none };
    struct Case {
        const char* name;
        Layout layout;
        const char* line;
    };
    const Case cases[] = {
        {"caret", Layout::caret, "Instruction panel anchored to caret"},
        {"field frame", Layout::frameOnly, "Instruction panel anchored to field frame"},
        {"pointer", Layout::none, "Instruction panel anchored to pointer"},
    };
    for (const Case& c : cases) {
        InstructionPanelDesk desk;
        if (c.layout != Layout::caret) {
            // Without bounds for a text range there is no caret rectangle, and the anchor falls
            // back to the field's frame.
            desk.field->setBoundsProvider([](TextRange) { return std::optional<QRectF>(); });
        }
        if (c.layout == Layout::none) {
            // The zero in this layout takes the field's frame away as well. The pointer row needs
            // both steps, since either rectangle would be preferred to the pointer.
            desk.field->setLayout(QPointF(100, 200), 7, 0);
        }
        // Set for the other rows too, which shows that a known pointer position does not win over
        // the caret or the frame.
        desk.desktop.screens().setMouseLocation(QPointF(640, 300));
        test::LogCapture log;
        desk.showPanel();
        ASSERT_TRUE(desk.controller->isShown()) << c.name;
        EXPECT_TRUE(logged(log, QString::fromLatin1(c.line))) << c.name;
        EXPECT_TRUE(logged(log, QStringLiteral("Instruction panel presented"))) << c.name;
        const AXInstructionTarget& target = *desk.controller->target();
        switch (c.layout) {
        case Layout::caret:
            EXPECT_EQ(desk.controller->anchor(), *target.anchor()) << c.name;
            break;
        case Layout::frameOnly: {
            ASSERT_FALSE(target.anchor().has_value()) << c.name;
            const QRectF frame = *target.fieldFrame();
            // A rectangle of no width, 6 in from the left edge and 20 high, ending 4 above the
            // frame's bottom. For a frame from y 200 to 260 it runs from 236 to 256.
            EXPECT_EQ(desk.controller->anchor(), QRectF(frame.left() + 6, frame.bottom() - 24, 0, 20))
                << c.name;
            break;
        }
        case Layout::none:
            ASSERT_FALSE(target.fieldFrame().has_value()) << c.name;
            // The pointer at (640, 300) becomes a rectangle 1 wide and 24 high centred on it
            // vertically: 300 - 12 = 288.
            EXPECT_EQ(desk.controller->anchor(), QRectF(640, 288, 1, 24)) << c.name;
            break;
        }
        // The input row is level with the anchor's middle.
        const QRectF panelFrame = *desk.panel().frame();
        // The input's rectangle is relative to the panel, so the panel's own y is added before
        // comparing it with the anchor on the screen.
        EXPECT_NEAR(panelFrame.y() + desk.panel().frames().input.center().y(),
                    desk.controller->anchor().center().y(), 0.01)
            << c.name;
    }
}

TEST(InstructionPanelShow, OpensEmptyAndHoldsTheFieldUntilClosed) {
    InstructionPanelDesk desk;
    desk.showPanel();
    EXPECT_TRUE(desk.controller->isShown());
    EXPECT_TRUE(desk.activity.isBusy);
    // Exactly one change so far: the flag stays up while the panel waits for input, not just while
    // a request runs.
    EXPECT_EQ(desk.busyChanges, std::vector<bool>{true});
    EXPECT_EQ(desk.state(), Kind::input);
    EXPECT_TRUE(desk.inputText().isEmpty());
    EXPECT_TRUE(desk.message().isEmpty());
    EXPECT_EQ(desk.panel().focusWidget(), desk.panel().input());

    desk.pressKey(Qt::Key_Escape);
    // Closing leaves work pending, so the desk has to settle before the target, the panel and the
    // flag are checked.
    ASSERT_TRUE(desk.settle());
    EXPECT_EQ(desk.controller->target(), nullptr);
    EXPECT_FALSE(desk.panel().isVisible());
    EXPECT_FALSE(desk.activity.isBusy);
    EXPECT_EQ(desk.busyChanges, (std::vector<bool>{true, false}));
    // Escape put the field back in front with its selection.
    EXPECT_EQ(desk.desktop.frontmost(), desk.app);
}

TEST(InstructionPanelRequest, SendsTheSelectionOrTheWholeField) {
    struct Case {
        const char* name;
        TextRange selection;
        const char* sent;
    };
    // {4, 3} covers "cat" and is sent alone. {7, 0} has no length, so it counts as a caret and the
    // whole field goes out.
    const Case cases[] = {
        {"selection", TextRange{4, 3}, "cat"},
        {"caret: the whole field", TextRange{7, 0}, "the cat sat on the mat"},
    };
    for (const Case& c : cases) {
        InstructionPanelDesk desk;
        desk.field->setSelection(c.selection);
        desk.showPanel();
        // The blanks in front and the blank and line break behind are trimmed before the
        // instruction is sent.
        desk.typeInstruction(QStringLiteral("  make it plural \n"));
        desk.provider->script.push_back(Step::answer(QStringLiteral("Fine.")));
        desk.pressReturn();
        ASSERT_TRUE(desk.settle()) << c.name;
        ASSERT_EQ(desk.provider->calls.size(), 1u) << c.name;
        EXPECT_EQ(desk.provider->calls[0].instruction, QStringLiteral("make it plural")) << c.name;
        EXPECT_EQ(desk.provider->calls[0].text, QString::fromUtf8(c.sent)) << c.name;
    }
}

TEST(InstructionPanelRequest, AnEditIsWrittenAtOnceAfterThePanelHides) {
    InstructionPanelDesk desk;
    desk.field->setSelection(TextRange{4, 3});
    desk.showPanel();
    desk.typeInstruction(QStringLiteral("Make it a dog"));
    // The delay of 0.5 keeps the reply away long enough for the loading state to be seen right
    // after Return.
    desk.provider->script.push_back(Step::edit(QStringLiteral("dog"), 0.5));
    bool hiddenBeforeWrite = false;
    desk.pressReturn();
    EXPECT_TRUE(desk.controller->isBusy());
    EXPECT_EQ(desk.state(), Kind::loading);
    // The panel is looked at in the first pass where the field's text differs. After settling it
    // would be hidden in any case, and the check would prove nothing about the order. The order
    // matters because the field's application has to be in front for the write.
    ASSERT_TRUE(desk.drive([&] {
        if (desk.field->text() != QStringLiteral("the cat sat on the mat")) {
            hiddenBeforeWrite = !desk.panel().isVisible();
            return true;
        }
        return false;
    }));
    EXPECT_TRUE(hiddenBeforeWrite);
    ASSERT_TRUE(desk.settle());
    EXPECT_EQ(desk.field->text(), QStringLiteral("the dog sat on the mat"));
    EXPECT_EQ(desk.controller->target(), nullptr);
    EXPECT_EQ(desk.busyChanges, (std::vector<bool>{true, false}));
    // The write leaves an undo entry marked as coming from an instruction, and the instruction is
    // remembered both in the recent list and as the last one for its kind of context.
    ASSERT_TRUE(desk.undo.latest().has_value());
    EXPECT_EQ(desk.undo.latest()->origin(), UndoEntry::Origin::instruction);
    EXPECT_EQ(desk.controller->recall().recent(), QStringList{QStringLiteral("Make it a dog")});
    EXPECT_EQ(desk.controller->recall().record().last.at(QStringLiteral("other")),
              QStringLiteral("Make it a dog"));
}

// A Return with nothing but blanks takes the fix route instead of the instruction provider. A
// correction is written and closes the panel; without one the panel stays open and says so in the
// input.
TEST(InstructionPanelRequest, BlankReturnAsksForAFixOfTheField) {
    struct Case {
        const char* name;
        const char* field;
        const char* written; // none: "Nothing to fix." is shown
    };
    const Case cases[] = {
        {"a slip is fixed", "teh cat sat", "the cat sat"},
        {"nothing to fix", "the cat sat", nullptr},
    };
    for (const Case& c : cases) {
        InstructionPanelDesk desk(QString::fromUtf8(c.field));
        if (!c.written) {
            desk.serviceFindsNothing();
        }
        desk.showPanel();
        desk.typeInstruction(QStringLiteral("   "));
        desk.pressReturn();
        ASSERT_TRUE(desk.settle()) << c.name;
        // The instruction provider is not asked, and a blank instruction must not end up in the
        // history.
        EXPECT_TRUE(desk.provider->calls.empty()) << c.name;
        EXPECT_TRUE(desk.controller->recall().recent().isEmpty()) << c.name;
        if (c.written) {
            EXPECT_EQ(desk.field->text(), QString::fromUtf8(c.written)) << c.name;
            EXPECT_EQ(desk.controller->target(), nullptr) << c.name;
            continue;
        }
        EXPECT_EQ(desk.field->text(), QString::fromUtf8(c.field)) << c.name;
        EXPECT_EQ(desk.state(), Kind::answer) << c.name;
        EXPECT_TRUE(desk.controller->isShowingAnswer()) << c.name;
        EXPECT_EQ(desk.inputText(), QStringLiteral("Nothing to fix.")) << c.name;
        // The text is selected as other answers are, ready for copying.
        EXPECT_EQ(desk.panel().input()->selectedText(), QStringLiteral("Nothing to fix.")) << c.name;
        EXPECT_FALSE(desk.controller->isBusy()) << c.name;

        // The next Return closes the panel and gives the field its application's focus back.
        ASSERT_EQ(desk.desktop.frontmost(), desk.self) << c.name;
        desk.pressReturn();
        ASSERT_TRUE(desk.settle()) << c.name;
        EXPECT_EQ(desk.controller->target(), nullptr) << c.name;
        EXPECT_EQ(desk.desktop.frontmost(), desk.app) << c.name;
        EXPECT_EQ(desk.app->focusedTextElement(), desk.field) << c.name;
        // "the cat sat" is 11 characters long, so the caret is back at the end of the field.
        EXPECT_EQ(desk.field->selection(), (TextRange{11, 0})) << c.name;
    }
}

TEST(InstructionPanelRequest, ReturnWhileLoadingDoesNothingAndTypingDropsTheReply) {
    InstructionPanelDesk desk;
    desk.showPanel();
    desk.typeInstruction(QStringLiteral("Make it a dog"));
    // The delay of 1 leaves room for the second Return and the typing before the reply is due.
    desk.provider->script.push_back(Step::edit(QStringLiteral("the dog sat on the mat"), 1));
    desk.pressReturn();
    desk.pump();
    desk.pressReturn();
    desk.pump();
    EXPECT_EQ(desk.provider->calls.size(), 1u);
    EXPECT_EQ(desk.state(), Kind::loading);

    // Typing drops the running request and puts the session back to input. The text is still in
    // the input, so the new character is added to it instead of starting a new instruction.
    desk.typeInstruction(QStringLiteral("!"));
    EXPECT_EQ(desk.state(), Kind::input);
    EXPECT_FALSE(desk.controller->isBusy());
    EXPECT_EQ(desk.controller->session()->instruction(), QStringLiteral("Make it a dog!"));
    // The condition is never met, so the full 2 seconds pass. That is beyond the reply's delay of
    // 1, and a reply that had not been dropped would have changed the field by now.
    desk.drive([] { return false; }, 2s);
    EXPECT_EQ(desk.field->text(), QStringLiteral("the cat sat on the mat"));
    EXPECT_EQ(desk.state(), Kind::input);
    EXPECT_TRUE(desk.controller->isShown());
    // A dropped request is not remembered; the edit that was written in the test above was.
    EXPECT_TRUE(desk.controller->recall().recent().isEmpty());
}

// An answer longer than the input is shown from its start, all of it selected for copying: the
// one-line input cuts its tail.
TEST(InstructionPanelRequest, ALongAnswerShowsItsStart) {
    InstructionPanelDesk desk;
    desk.showPanel();
    desk.typeInstruction(QStringLiteral("How big is Berlin?"));
    const QString answer = QStringLiteral(
        "Berlin is the capital and largest city of Germany and, with about 3.8 million people, the "
        "most populous city of the European Union.");
    desk.provider->script.push_back(Step::answer(answer));
    desk.pressReturn();
    ASSERT_TRUE(desk.settle());
    QLineEdit* input = desk.panel().input();
    ASSERT_EQ(input->text(), answer);
    EXPECT_EQ(input->selectedText(), answer);
    // The cursor sits at the start although everything is selected, so the selection runs
    // backwards. Selecting forwards would put the cursor at the end and scroll the start out of
    // sight.
    EXPECT_EQ(input->cursorPosition(), 0);
    input->grab(); // the line edit scrolls to its cursor when it paints
    EXPECT_LE(input->inputMethodQuery(Qt::ImCursorRectangle).toRect().left(),
              input->contentsRect().left() + 4);
    // Return still closes the panel.
    desk.pressReturn();
    ASSERT_TRUE(desk.settle());
    EXPECT_EQ(desk.controller->target(), nullptr);
}

TEST(InstructionPanelRequest, FailuresKeepThePanelOpenWithAMessage) {
    struct Case {
        const char* name;
        Step step;
        QString message;
    };
    // The two service errors bring their own wording. Another exception gets the general message,
    // so its own text, here "boom", does not reach the user.
    const Case cases[] = {
        {"allowance used up", Step::error(BetaError(BetaError::quotaExhausted)),
         BetaError(BetaError::quotaExhausted).errorDescription()},
        {"service down", Step::error(BetaError(BetaError::unavailable)),
         BetaError(BetaError::unavailable).errorDescription()},
        {"anything else", Step::error(std::runtime_error("boom")),
         QStringLiteral("Couldn't do that — try again")},
    };
    for (const Case& c : cases) {
        InstructionPanelDesk desk;
        desk.showPanel();
        desk.typeInstruction(QStringLiteral("Make it friendlier"));
        // The step is copied into the script, so the row still holds its exception for the log
        // check below.
        desk.provider->script.push_back(c.step);
        test::LogCapture log;
        desk.pressReturn();
        ASSERT_TRUE(desk.settle()) << c.name;
        EXPECT_EQ(desk.message(), c.message) << c.name;
        // An empty expected text would match a panel without a message, and the comparison above
        // would pass for nothing.
        EXPECT_FALSE(c.message.isEmpty()) << c.name;
        EXPECT_EQ(desk.state(), Kind::input) << c.name;
        EXPECT_FALSE(desk.controller->isBusy()) << c.name;
        EXPECT_TRUE(desk.controller->isShown()) << c.name;
        // The expected reason is worked out from the same exception as the one the provider threw.
        // Each row must be an error step, because std::get throws when the outcome holds something
        // else.
        const QString reason =
            FieldEligibility::Rejection::logReason(std::get<std::exception_ptr>(c.step.outcome));
        EXPECT_TRUE(logged(log, QStringLiteral("Instruction panel request failed: %1").arg(reason)))
            << c.name;
        EXPECT_FALSE(log.anyMessageContains(u"the cat sat")) << c.name;

        // Another try goes out.
        desk.provider->script.push_back(Step::answer(QStringLiteral("Done.")));
        desk.pressReturn();
        ASSERT_TRUE(desk.settle()) << c.name;
        EXPECT_EQ(desk.inputText(), QStringLiteral("Done.")) << c.name;
    }
}

TEST(InstructionPanelInvalidation, AChangedFieldLeavesAMessageAndEscapeCloses) {
    InstructionPanelDesk desk;
    desk.showPanel();
    desk.typeInstruction(QStringLiteral("Make it a dog"));
    // The delay of 1 keeps the request open while the field changes underneath it.
    desk.provider->script.push_back(Step::edit(QStringLiteral("the dog sat on the mat"), 1));
    desk.pressReturn();
    // Lets the request start first; the change has to arrive while it is running.
    desk.pump();
    // Another program changes the field while the request runs.
    desk.field->setText(QStringLiteral("the cat sat on the mat!"));
    ASSERT_TRUE(desk.drive([&] { return !desk.message().isEmpty(); }));
    EXPECT_EQ(desk.message(), QStringLiteral("The original field changed. Close this and try again."));
    // The session is over although the panel is still visible. It stays on screen for its message,
    // and typing or Return cannot revive it.
    EXPECT_EQ(desk.state(), Kind::dismissed);
    EXPECT_FALSE(desk.controller->isBusy());
    EXPECT_TRUE(desk.panel().isVisible());

    // Typing changes nothing of that: the message keeps saying why Return does nothing.
    desk.typeInstruction(QStringLiteral(" now"));
    EXPECT_EQ(desk.message(), QStringLiteral("The original field changed. Close this and try again."));
    EXPECT_EQ(desk.state(), Kind::dismissed);
    desk.pressReturn();
    // Waits past the reply's delay, so that neither a late reply nor a second request can go
    // unnoticed.
    desk.drive([] { return false; }, 2s);
    EXPECT_EQ(desk.provider->calls.size(), 1u);
    EXPECT_EQ(desk.field->text(), QStringLiteral("the cat sat on the mat!"));
    EXPECT_EQ(desk.message(), QStringLiteral("The original field changed. Close this and try again."));

    desk.pressKey(Qt::Key_Escape);
    ASSERT_TRUE(desk.settle());
    EXPECT_EQ(desk.controller->target(), nullptr);
    EXPECT_FALSE(desk.activity.isBusy);
}

TEST(InstructionPanelWrite, AFailedWriteBringsThePanelBack) {
    InstructionPanelDesk desk(QStringLiteral("the cat sat on the mat"), pasteOnlyEditor);
    pastesOnly(desk);
    // The Ctrl+V is posted but the field does not change, so the check after the write fails. The
    // panel was hidden for the write and has to come back with the message.
    desk.app->quirks.ignoresPaste = true;
    desk.showPanel();
    desk.typeInstruction(QStringLiteral("Make it a dog"));
    desk.provider->script.push_back(Step::edit(QStringLiteral("the dog sat on the mat")));
    desk.pressReturn();
    ASSERT_TRUE(desk.settle());
    EXPECT_EQ(desk.message(),
              QStringLiteral("Couldn't verify the change. Check the field; use Undo if needed."));
    EXPECT_TRUE(desk.panel().isVisible());
    EXPECT_EQ(desk.state(), Kind::dismissed);
    // A failed write does not release the field: the flag stays up until Escape closes the panel.
    EXPECT_TRUE(desk.activity.isBusy);

    desk.typeInstruction(QStringLiteral("!"));
    desk.pressReturn();
    desk.pump();
    EXPECT_TRUE(desk.panel().isVisible());
    EXPECT_EQ(desk.message(),
              QStringLiteral("Couldn't verify the change. Check the field; use Undo if needed."));
    desk.pressKey(Qt::Key_Escape);
    ASSERT_TRUE(desk.settle());
    EXPECT_EQ(desk.controller->target(), nullptr);
    // Hiding for the write, coming back and closing add no changes of their own.
    EXPECT_EQ(desk.busyChanges, (std::vector<bool>{true, false}));
}

TEST(InstructionPanelDismissal, AnotherApplicationInFrontClosesTheOpenPanel) {
    InstructionPanelDesk desk;
    auto mail = desk.desktop.addApp(QStringLiteral("com.apple.mail"), QStringLiteral("Mail"));
    desk.showPanel();
    test::LogCapture log;
    // Unlike Escape, this dismissal comes from the desktop: the controller learns that another
    // application is now in front.
    desk.desktop.activate(mail);
    ASSERT_TRUE(desk.settle());
    EXPECT_TRUE(logged(log, QStringLiteral("Instruction panel dismissed after app activation")));
    EXPECT_TRUE(logged(log, QStringLiteral("Instruction panel dismiss restore=true")));
    EXPECT_EQ(desk.controller->target(), nullptr);
    EXPECT_FALSE(desk.activity.isBusy);
}

TEST(InstructionPanelDismissal, AClickDuringTheWriteClosesOnceTheWriteEnds) {
    InstructionPanelDesk desk(QStringLiteral("the cat sat on the mat"), pasteOnlyEditor);
    pastesOnly(desk);
    desk.showPanel();
    desk.typeInstruction(QStringLiteral("Make it a dog"));
    desk.provider->script.push_back(Step::edit(QStringLiteral("the dog sat on the mat")));
    bool clicked = false;
    bool closingDuringWrite = false;
    bool heldDuringWrite = false;
    // Runs right after the posted Ctrl+V, in the middle of the write. Both flags are sampled here,
    // because once the desk has settled the tear-down is over and the overlap can no longer be
    // seen.
    desk.desktop.keyboard().setAfterKeystroke([&](const SimulatedKeyboard::PostedKeystroke& key) {
        // The clicked flag limits this to one click, should V be posted again.
        if (key.keyCode == SimulatedKey::v && !clicked) {
            clicked = true;
            // The write brought the field's application to the front; the user clicks into it.
            desk.desktop.userClicks();
            closingDuringWrite = desk.controller->isClosing();
            heldDuringWrite = desk.activity.isBusy && desk.controller->target() != nullptr;
        }
    });
    desk.pressReturn();
    ASSERT_TRUE(desk.settle());
    EXPECT_TRUE(clicked);
    EXPECT_TRUE(closingDuringWrite);
    EXPECT_TRUE(heldDuringWrite) << "the tear-down waits for the write";
    EXPECT_EQ(desk.controller->target(), nullptr);
    EXPECT_FALSE(desk.activity.isBusy);
    EXPECT_FALSE(desk.panel().isVisible()) << "no error panel after a dismissal";
    // Click and finished write both lead to closing, yet the busy flag falls once.
    EXPECT_EQ(desk.busyChanges, (std::vector<bool>{true, false}));
    EXPECT_EQ(desk.field->text(), QStringLiteral("the dog sat on the mat"));
    // The write ended as it would have: what it wrote can be undone.
    EXPECT_EQ(desk.undo.count(), 1);
}

TEST(InstructionPanelDismissal, ActivationDuringTheWriteDoesNotClose) {
    InstructionPanelDesk desk(QStringLiteral("the cat sat on the mat"), pasteOnlyEditor);
    pastesOnly(desk);
    auto mail = desk.desktop.addApp(QStringLiteral("com.apple.mail"), QStringLiteral("Mail"));
    desk.showPanel();
    desk.typeInstruction(QStringLiteral("Make it a dog"));
    desk.provider->script.push_back(Step::edit(QStringLiteral("the dog sat on the mat")));
    test::LogCapture log;
    desk.desktop.keyboard().setAfterKeystroke([&](const SimulatedKeyboard::PostedKeystroke& key) {
        if (key.keyCode == SimulatedKey::v) {
            // Posts the notice of Mail's activation while the paste is under way. The write itself
            // brings applications to the front, so such a notice cannot be taken for the user
            // leaving; with the panel merely open it closes it.
            desk.desktop.workspace().postActivation(mail);
        }
    });
    desk.pressReturn();
    ASSERT_TRUE(desk.settle());
    EXPECT_FALSE(logged(log, QStringLiteral("Instruction panel dismissed after app activation")));
    EXPECT_EQ(desk.field->text(), QStringLiteral("the dog sat on the mat"));
    EXPECT_EQ(desk.controller->target(), nullptr);
}

TEST(InstructionPanelDismissal, AClickInAnotherWindowOfThisProgramCloses) {
    InstructionPanelDesk desk;
    desk.showPanel();
    QWidget other;
    other.resize(100, 100);
    other.show();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // sendEvent delivers before it returns, so the closing state can be checked at once, with the
    // tear-down still to come.
    QApplication::sendEvent(&other, &press);
    EXPECT_TRUE(desk.controller->isClosing());
    ASSERT_TRUE(desk.settle());
    EXPECT_EQ(desk.controller->target(), nullptr);

    // A click into the panel itself keeps it open.
    desk.showPanel();
    QMouseEvent inside(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                       Qt::NoModifier);
    // Sent to the input itself, a child of the panel: a press on a child has to count as one
    // inside the panel.
    QApplication::sendEvent(desk.panel().input(), &inside);
    EXPECT_FALSE(desk.controller->isClosing());
    EXPECT_TRUE(desk.controller->isShown());
}

TEST(InstructionPanelHistory, UpListsRememberedInstructionsAndAPickIsNotSent) {
    InstructionPanelDesk desk;
    // 25 entries are more than the menu's 20, and the 80 letters make each longer than the 70
    // characters a menu item shows.
    for (int i = 0; i < 25; ++i) {
        desk.controller->recall().remember(QStringLiteral("Instruction %1 ").arg(i) + QString(80, u'x'),
                                           ContextKind::other);
    }
    desk.showPanel();
    desk.pressKey(Qt::Key_Up);
    EXPECT_TRUE(desk.controller->isChoosingHistory());
    QMenu* menu = desk.panel().historyMenu();
    ASSERT_NE(menu, nullptr);
    const QList<QAction*> items = menu->actions();
    ASSERT_EQ(items.size(), 20);
    // The newest comes first. "Instruction 24 " has 15 characters, 95 with the letters, and the
    // label keeps the first 70.
    EXPECT_EQ(items.front()->text(), (QStringLiteral("Instruction 24 ") + QString(80, u'x')).left(70));
    EXPECT_EQ(items.back()->text().size(), 70);

    // A click elsewhere in this program while the menu is up does not close the panel.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(menu, &press);
    EXPECT_FALSE(desk.controller->isClosing());

    // The second item is number 23. The input receives the full remembered text, not the shortened
    // label.
    items.at(1)->trigger();
    // Triggering an action from code does not close its menu, so the test hides it as a real pick
    // would.
    menu->hide();
    desk.pump();
    EXPECT_FALSE(desk.controller->isChoosingHistory());
    EXPECT_EQ(desk.inputText(), QStringLiteral("Instruction 23 ") + QString(80, u'x'));
    EXPECT_EQ(desk.state(), Kind::input);
    EXPECT_TRUE(desk.provider->calls.empty());
}

// The history menu opened while a blank Return's fix loads leaves that request alone: its reply
// lands and stops the loader, and Return meanwhile starts no second request. Picking an entry
// cancels the request, as typing does, and its late reply changes nothing.
TEST(InstructionPanelHistory, OpenedWhileLoadingKeepsOneRequestAndTheCurrentText) {
    struct Case {
        const char* name;
        const char* field;
        bool pick;
        const char* written; // the field afterwards
        const char* shown;   // the input afterwards; none when the panel closed
    };
    const Case cases[] = {
        {"edit reply", "teh cat sat", false, "the cat sat", nullptr},
        {"answer reply", "the cat sat", false, "the cat sat", "Nothing to fix."},
        {"edit reply, entry picked", "teh cat sat", true, "teh cat sat", "Make it a dog"},
        {"answer reply, entry picked", "the cat sat", true, "the cat sat", "Make it a dog"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InstructionPanelDesk desk(QString::fromUtf8(c.field));
        // QByteArray compares the characters, where two plain pointers would compare addresses.
        // Rows whose field has no slip get a service without a finding.
        if (QByteArray(c.field) == "the cat sat") {
            desk.serviceFindsNothing();
        }
        desk.controller->recall().remember(QStringLiteral("Make it a dog"), ContextKind::other);
        // Holds the fix's reply back by one second of the desk's clock, which keeps the session
        // loading while the menu is opened. The coroutine reads the clock pointer from the stored
        // lambda, so the lambda has to stay in place until then.
        desk.decisions->beforeClassifyAnswers = [clock = &desk.clock]() -> Task<void> {
            co_await sleepFor(*clock, 1s);
        };
        desk.showPanel();
        desk.pressReturn();
        desk.pump();
        ASSERT_EQ(desk.state(), Kind::loading);
        ASSERT_TRUE(desk.controller->isBusy());

        desk.pressKey(Qt::Key_Up);
        QMenu* menu = desk.panel().historyMenu();
        ASSERT_NE(menu, nullptr);
        if (c.pick) {
            // One instruction was remembered, so the first item is that one.
            menu->actions().front()->trigger();
        }
        menu->hide();
        desk.pump();
        if (!c.pick) {
            EXPECT_EQ(desk.state(), Kind::loading);
            desk.pressReturn();
            desk.pump();
        }
        // Two seconds outlast the one-second wait, so the reply has arrived or has been dropped by
        // now.
        desk.drive([] { return false; }, 2s);

        // One call in every row: the extra Return did not send another, and neither did the pick.
        EXPECT_EQ(desk.decisions->calls.size(), 1u);
        EXPECT_FALSE(desk.controller->isBusy());
        EXPECT_EQ(desk.field->text(), QString::fromUtf8(c.written));
        // Without an expected input text the edit was written and the panel closed, so there is no
        // session left to look at.
        if (!c.shown) {
            EXPECT_EQ(desk.controller->target(), nullptr);
            continue;
        }
        EXPECT_TRUE(desk.controller->isShown());
        EXPECT_EQ(desk.inputText(), QString::fromUtf8(c.shown));
        EXPECT_EQ(desk.state(), c.pick ? Kind::input : Kind::answer);
    }
}

TEST(InstructionPanelSettings, DismissWithoutRestoreLeavesTheFocusAlone) {
    InstructionPanelDesk desk;
    desk.showPanel();
    test::LogCapture log;
    desk.controller->dismiss(false);
    // The second call comes while the first is still closing and must be ignored; the count of log
    // lines below shows that it was.
    desk.controller->dismiss(false);
    ASSERT_TRUE(desk.settle());
    EXPECT_EQ(desk.controller->target(), nullptr);
    // Without restore this program stays in front, where Escape would have handed the focus back
    // to the field's application.
    EXPECT_EQ(desk.desktop.frontmost(), desk.self);
    int lines = 0;
    for (const auto& entry : log.entries(overlayCategory)) {
        lines += entry.message.startsWith(u"Instruction panel dismiss restore=false") ? 1 : 0;
    }
    EXPECT_EQ(lines, 1);
}

} // namespace
} // namespace tazel
