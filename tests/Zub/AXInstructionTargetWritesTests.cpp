/*
 * Drives an AXInstructionTarget against a simulated desktop on a virtual clock and checks what
 * reaches the text field, the undo store and the owner. A test builds a WriteDesk, captures a
 * target from its field, disturbs something where the case needs it, then runs a write or a
 * restore and compares the outcome word. Quirks that close a way of writing are set before the
 * capture, disturbances come after it. Two rules run through the expectations: a refused write
 * leaves the target observing while one handed to the text provider ends it, even in failure, and
 * an undo entry exists when the write changed the text.
 */
#include "TazelKit/Zub/AXInstructionTarget.h"

#include "Platform/Simulated/SimulatedDesktop.h"
#include "TazelKit/Engine/Fix/UndoStore.h"
#include "TazelKit/TextAccess/TextAccessError.h"
#include "tests/Common/QtPrinters.h"
#include "tests/Common/TemporaryDefaults.h"
#include "tests/Zub/InstructionTargetDesk.h"

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tazel {
namespace {

using Intent = FieldEligibility::Intent;
using Origin = UndoEntry::Origin;

// A captured field, the undo store its writes record into, and the outcome of each write as the
// short log word of its error ("written" when it returned). What the write engine learns about
// TextEdit goes to the desk's own defaults.
struct WriteDesk : test::InstructionTargetDesk {
    // The selection is set and its notification delivered before anything is captured, so a target
    // created later does not find this set-up step queued as if the user had moved the caret.
    explicit WriteDesk(const QString& text, TextRange selection = {0, 0}) : InstructionTargetDesk(text) {
        field->setSelection(selection);
        desktop.deliverNotifications();
    }

    // The store takes its time from the desk's virtual clock. That clock belongs to the base
    // class, so it is already built when this member is initialized.
    UndoStore undo{20, 3600, [this] { return clock.wallNow(); }};
    // Holds the handles of scheduled changes so that they last as long as the desk, not just until
    // at() returns.
    std::vector<std::unique_ptr<ClockTimer>> timers;
    std::unique_ptr<AXInstructionTarget> target;
    int invalidations = 0;

    // The counter is attached only after the capture, so it counts what the target reports to its
    // owner from then on. Intent decides which kind of write the field was captured for.
    void captureFor(Intent intent) {
        target = capture(intent);
        target->onInvalidated = [this] { ++invalidations; };
    }

    // Runs `change` when the virtual clock reaches `seconds` from now.
    void at(double seconds, std::function<void()> change) {
        timers.push_back(clock.schedule(ClockKind::uptime, clock.uptime() + durationFromSeconds(seconds),
                                        std::move(change)));
    }

    // Turns success and failure into one comparable word. Everything thrown is caught, so a test
    // can compare an unexpected error with the expected word instead of being torn down by it.
    QString outcome(std::function<Task<void>()> write) {
        try {
            run(std::move(write));
            return QStringLiteral("written");
        } catch (...) {
            return FieldEligibility::Rejection::logReason(std::current_exception());
        }
    }
    QString apply(const QString& text) {
        return outcome([this, text] { return target->apply(text, undo); });
    }
    QString applyAutomatic(const QString& text) {
        return outcome([this, text] { return target->applyAutomatic(text, undo); });
    }
    QString restore() {
        return outcome([this] { return target->restore(); });
    }

    // Every write that reached the text provider leaves the target stopped, its timer gone and the
    // typing guard off.
    void expectStopped() {
        // invalidated() alone would not show that resources were let go, so the timer count and
        // the enabled keyboard taps are checked as well. This holds after success, after failure
        // and after the owner's own stop().
        EXPECT_TRUE(target->invalidated());
        EXPECT_EQ(clock.pendingTimers(), 0u);
        EXPECT_EQ(desktop.keyboard().enabledTaps(), 0);
    }
    // A refused write leaves the field alone and the target observing.
    void expectUntouched(const QString& text) {
        EXPECT_EQ(field->text(), text);
        EXPECT_EQ(undo.count(), 0);
        EXPECT_FALSE(target->invalidated());
        // invalidated() only tells that the target was not ended; validate() adds that the
        // captured field still matches, so the owner could try again.
        EXPECT_TRUE(target->validate());
        EXPECT_EQ(desktop.keyboard().enabledTaps(), 0);
    }
};

// 30 UTF-16 units long. The range {5, 4} used below is "team", and offset 11 is the caret position
// just before "the".
const QString letter = QStringLiteral("Dear team, the report is late.");

// A real selection is replaced alone, while a bare caret means the whole field. With {5, 4} and
// "all" the three letters go in at 5; with the caret at 11 the replaced range becomes {0, 30}.
TEST(AXInstructionTargetWriteTest, AnInstructionReplacesTheSelectionOrTheWholeField) {
    struct Case {
        const char* name;
        TextRange selection;
        QString written;
        QString field;
        TextRange range; // what the undo entry records as replaced
    };
    // Exactly the permitted length, which must still be written. The refusal test below uses one
    // unit more, so the two together fix the limit from both sides.
    const QString longest(AXInstructionTarget::maximumWriteUTF16, u'b');
    const std::vector<Case> cases{
        {"selection", {5, 4}, u"all"_qs, u"Dear all, the report is late."_qs, {5, 4}},
        {"bare caret",
         {11, 0},
         u"Hi all, the report is ready."_qs,
         u"Hi all, the report is ready."_qs,
         {0, letter.size()}},
        {"longest result", {0, 0}, longest, longest, {0, letter.size()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteDesk desk(letter, c.selection);
        desk.captureFor(Intent::instruction);
        EXPECT_EQ(desk.apply(c.written), u"written"_qs);
        EXPECT_EQ(desk.field->text(), c.field);
        // The caret ends up collapsed behind the new text: 5 + 3 = 8 for "all", and 0 + 28 = 28
        // for the replaced whole field.
        EXPECT_EQ(desk.field->selection(), (TextRange{c.range.location + c.written.size(), 0}));
        // A finished write ends the target without calling onInvalidated. That callback is for
        // endings the owner did not bring about.
        EXPECT_EQ(desk.invalidations, 0);
        desk.expectStopped();

        const std::optional<UndoEntry> entry = desk.undo.latest();
        ASSERT_TRUE(entry.has_value());
        EXPECT_EQ(entry->origin(), Origin::instruction);
        EXPECT_FALSE(entry->usesDiff());
        EXPECT_EQ(entry->original(), letter.mid(c.range.location, c.range.length));
        EXPECT_EQ(entry->result(), c.written);
        EXPECT_EQ(entry->capture().text, entry->original());
        // True for the bare caret as well: the entry describes the range that was replaced, as if
        // it had been selected, and not the selection the user had.
        EXPECT_TRUE(entry->capture().hadSelection);
        EXPECT_EQ(entry->capture().selectedRange, c.range);
        EXPECT_TRUE(sameElement(entry->capture().element, desk.element));
        EXPECT_EQ(entry->capture().app->processIdentifier(), desk.pid());
        EXPECT_EQ(entry->capture().path, TextPath::ax);
    }
}

// These refusals come before the field is touched and share the word textChanged, whatever their
// cause. The untouched field and the still valid target are therefore what sets them apart from a
// failed write.
TEST(AXInstructionTargetWriteTest, RefusedWritesTouchNothingAndKeepObserving) {
    struct Case {
        const char* name;
        Intent intent;
        TextRange selection;
        std::function<void(WriteDesk&)> setUp;
        std::function<QString(WriteDesk&)> write;
    };
    // Returns a closure holding its own copy of the text, so the case table can be built first and
    // its writes run later, each against a fresh desk.
    const auto apply = [](QString text) { return [text](WriteDesk& d) { return d.apply(text); }; };
    // Drops a single letter from the captured text. Such a small edit leaves the case's own
    // condition, such as the selection or the missing guard, as the reason for the refusal.
    const auto automatic = [](WriteDesk& d) { return d.applyAutomatic(u"Dear team, the report is lat."_qs); };
    const auto nothing = [](WriteDesk&) {};
    const auto noTaps = [](WriteDesk& d) { d.desktop.keyboard().setTapsAvailable(false); };
    const std::vector<Case> cases{
        {"empty result", Intent::instruction, {0, 0}, nothing, apply({})},
        {"result one unit too long",
         Intent::instruction,
         {0, 0},
         nothing,
         apply(QString(AXInstructionTarget::maximumWriteUTF16 + 1, u'b'))},
        {"instruction without a typing guard", Intent::instruction, {0, 0}, noTaps, apply(u"Hi"_qs)},
        {"automatic over a selection", Intent::instruction, {5, 4}, nothing, automatic},
        {"automatic with this program in front",
         Intent::automatic,
         {0, 0},
         [](WriteDesk& d) { d.desktop.activate(d.self); },
         automatic},
        {"automatic without a typing guard", Intent::automatic, {0, 0}, noTaps, automatic},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteDesk desk(letter, c.selection);
        desk.captureFor(c.intent);
        c.setUp(desk);
        // Read after setUp, because one case brings this program to the front itself. An automatic
        // write must not switch applications to reach its field, and comparing with this value
        // would show it.
        const SimulatedAppPtr front = desk.desktop.frontmost();
        EXPECT_EQ(c.write(desk), u"textChanged"_qs);
        desk.expectUntouched(letter);
        EXPECT_EQ(desk.desktop.frontmost(), front); // nothing was activated
    }
}

TEST(AXInstructionTargetWriteTest, AChangedFieldIsNotWritten) {
    WriteDesk desk(letter);
    desk.captureFor(Intent::instruction);
    // The text stays the same and only the selection goes from {0, 0} to {0, 4}. That is enough to
    // refuse, since the instruction would otherwise land in a range the user has since changed.
    desk.field->setSelection({0, 4});
    EXPECT_EQ(desk.apply(u"Hi"_qs), u"textChanged"_qs);
    EXPECT_EQ(desk.field->text(), letter);
    EXPECT_EQ(desk.undo.count(), 0);
}

// Failing to get the typing guard must not use up the target. The first desk retries with the same
// target, the second gives up through stop().
TEST(AXInstructionTargetWriteTest, AWriteRefusedByItsGuardLeavesTheGuardAsItWas) {
    WriteDesk desk(letter, {5, 4});
    desk.captureFor(Intent::instruction);
    desk.desktop.keyboard().setTapsAvailable(false);
    EXPECT_EQ(desk.apply(u"all"_qs), u"textChanged"_qs);
    EXPECT_FALSE(desk.target->invalidated());

    // The owner may write again once a guard can be had; afterwards no tap is left on.
    desk.desktop.keyboard().setTapsAvailable(true);
    EXPECT_EQ(desk.apply(u"all"_qs), u"written"_qs);
    desk.expectStopped();

    // A refused write followed by the owner's stop leaves nothing on either.
    WriteDesk stopped(letter);
    stopped.captureFor(Intent::automatic);
    stopped.desktop.keyboard().setTapsAvailable(false);
    EXPECT_EQ(stopped.applyAutomatic(u"Dear team, the report is lat."_qs), u"textChanged"_qs);
    stopped.target->stop();
    // Taps are made available again before counting, so the zero in expectStopped() means none was
    // switched on and does not rest on taps being unavailable.
    stopped.desktop.keyboard().setTapsAvailable(true);
    stopped.expectStopped();
    // The owner's own stop() leaves the target invalidated without calling back.
    EXPECT_EQ(stopped.invalidations, 0);
}

// An editor that ignores selected-text writes and has no range replacement: the instruction lands
// through the clipboard, which posts the program's own Ctrl+V.
void pastesOnly(WriteDesk& desk) {
    // Both direct ways have to be closed, as either one could otherwise write the text without a
    // paste and the tests that hook the V key would never reach their disturbance.
    desk.app->quirks.ignoresSelectedTextWrites = true;
    desk.app->quirks.lacksRangeReplacement = true;
}

// The guard has to tell the program's own paste keys from the user's input. A foreign key or click
// makes the result doubtful, so the write reports failure and informs the owner once, although
// "team" has already become "all".
TEST(AXInstructionTargetWriteTest, UserActivityDuringAWriteFailsItButKeepsTheWayBack) {
    struct Case {
        const char* name;
        std::function<void(WriteDesk&)> user; // right after the program's paste key
        QString outcome;
        int invalidations;
    };
    const std::vector<Case> cases{
        {"own keys only", [](WriteDesk&) {}, u"written"_qs, 0},
        {"a key press", [](WriteDesk& d) { d.desktop.userPressesKey(SimulatedKey::escape); },
         u"writeVerificationFailed"_qs, 1},
        {"a click", [](WriteDesk& d) { d.desktop.userClicks(); }, u"writeVerificationFailed"_qs, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteDesk desk(letter, {5, 4});
        pastesOnly(desk);
        desk.captureFor(Intent::instruction);
        // Limits the disturbance to the first V key, and afterwards proves that the write really
        // went through the clipboard.
        bool pressed = false;
        desk.desktop.keyboard().setAfterKeystroke([&](const SimulatedKeyboard::PostedKeystroke& key) {
            if (key.keyCode == SimulatedKey::v && !pressed) {
                pressed = true;
                c.user(desk);
            }
        });
        EXPECT_EQ(desk.apply(u"all"_qs), c.outcome);
        EXPECT_TRUE(pressed);
        EXPECT_EQ(desk.invalidations, c.invalidations);
        // The text arrived, so its undo entry is there whatever the verification said.
        EXPECT_EQ(desk.field->text(), u"Dear all, the report is late."_qs);
        const std::optional<UndoEntry> entry = desk.undo.latest();
        ASSERT_TRUE(entry.has_value());
        EXPECT_EQ(entry->original(), u"team"_qs);
        EXPECT_EQ(entry->result(), u"all"_qs);
        desk.expectStopped();
    }
}

// With direct writing and pasting both ignored, the field reads back unchanged. An undo entry here
// would offer to take back something that never happened, but the attempt still uses up the
// target.
TEST(AXInstructionTargetWriteTest, AWriteTheProviderCannotMakeIsNotRecorded) {
    WriteDesk desk(letter, {5, 4});
    pastesOnly(desk);
    desk.app->quirks.ignoresPaste = true;
    desk.captureFor(Intent::instruction);
    EXPECT_EQ(desk.apply(u"all"_qs), u"writeVerificationFailed"_qs);
    EXPECT_EQ(desk.field->text(), letter);
    EXPECT_EQ(desk.undo.count(), 0);
    desk.expectStopped();
}

TEST(AXInstructionTargetWriteTest, AFieldWithValueOnlySeparatorsIsWrittenAsADiff) {
    WriteDesk desk(u"Dear Sam,I wrold like a cofee."_qs, {3, 0});
    // Offset 9 lies just behind "Dear Sam,". The line break then shows in the field's value but
    // not in the text read by range, so offsets behind it differ by one between the two.
    desk.field->insertValueOnlyText(9, u"\n"_qs);
    desk.desktop.deliverNotifications();
    desk.captureFor(Intent::instruction);
    const QString original = u"Dear Sam,\nI wrold like a cofee."_qs;
    // The target has to see the line break, or the corrected text would be compared with the wrong
    // original. Hence the ASSERT before anything is written.
    ASSERT_EQ(desk.target->snapshot().text(), original);
    const QString fixed = u"Dear Sam,\nI would like a coffee."_qs;

    EXPECT_EQ(desk.apply(fixed), u"written"_qs);
    EXPECT_EQ(desk.field->value(), fixed);
    // The caret at 3 lies before both corrected words, so the edits do not move it. A replacement
    // of the whole field would have put it at the end.
    EXPECT_EQ(desk.field->selection(), (TextRange{3, 0}));
    desk.expectStopped();
    const std::optional<UndoEntry> entry = desk.undo.latest();
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->origin(), Origin::instruction);
    EXPECT_TRUE(entry->usesDiff());
    EXPECT_EQ(entry->original(), original);
    EXPECT_EQ(entry->result(), fixed);
    EXPECT_EQ(entry->capture().text, original);
    // Unlike the plain replacement of a whole field above, this entry claims no selection and no
    // range; the restored text is found through the diff.
    EXPECT_FALSE(entry->capture().hadSelection);
    EXPECT_EQ(entry->capture().selectedRange, std::nullopt);
}

// In a field whose value holds separators its range text lacks, the instruction's result is
// written as a diff, which leaves out what it cannot change safely: a link, a line break, a
// mention. The write is a success only when the field ends up holding the whole result; what was
// written of it has its undo entry either way.
TEST(AXInstructionTargetWriteTest, AResultTheDiffCannotWriteWholeIsNoSuccess) {
    struct Case {
        const char* name;
        QString result;
        QString field; // afterwards
        bool recorded;
    };
    const QString original = u"Dear Sam,\nsee https://exampel.com/a and ping @sam today."_qs;
    // In the last case the diff writes "tonight" and leaves the link alone, so the field holds a
    // mixture that is neither the original nor the requested result. In the other cases nothing
    // remains to be written, and nothing is recorded.
    const std::vector<Case> cases{
        {"a changed link", u"Dear Sam,\nsee https://example.com/a and ping @sam today."_qs, original, false},
        {"two lines joined", u"Dear Sam, see https://exampel.com/a and ping @sam today."_qs, original, false},
        {"a renamed mention", u"Dear Sam,\nsee https://exampel.com/a and ping @samuel today."_qs, original,
         false},
        {"a link changed beside a fixed word",
         u"Dear Sam,\nsee https://example.com/a and ping @sam tonight."_qs,
         u"Dear Sam,\nsee https://exampel.com/a and ping @sam tonight."_qs, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteDesk desk(u"Dear Sam,see https://exampel.com/a and ping @sam today."_qs, {3, 0});
        desk.field->insertValueOnlyText(9, u"\n"_qs);
        desk.desktop.deliverNotifications();
        desk.captureFor(Intent::instruction);
        ASSERT_EQ(desk.target->snapshot().text(), original);

        // A partly written and an unwritten result give the same word. The owner cannot tell them
        // apart by the outcome, only by the undo store.
        EXPECT_EQ(desk.apply(c.result), u"writeVerificationFailed"_qs);
        EXPECT_EQ(desk.field->value(), c.field);
        EXPECT_EQ(desk.undo.count(), c.recorded ? 1 : 0);
        if (c.recorded) {
            // The entry names what the field really holds, not what was asked for, so that undoing
            // starts from the text that is there.
            EXPECT_EQ(desk.undo.latest()->result(), c.field);
        }
        desk.expectStopped();
    }
}

// A write cancelled just after its paste (the program is quitting, say) has put its text into the
// field: that keeps its undo entry too.
TEST(AXInstructionTargetWriteTest, AWriteEndedByItsCancellationKeepsWhatArrived) {
    WriteDesk desk(letter, {5, 4});
    pastesOnly(desk);
    desk.captureFor(Intent::instruction);
    // Declared ahead of the hook, which captures it by reference and cancels through it. The
    // handle itself is filled in by spawn() below.
    TaskHandle<void> writing;
    desk.desktop.keyboard().setAfterKeystroke([&](const SimulatedKeyboard::PostedKeystroke& key) {
        if (key.keyCode == SimulatedKey::v) {
            writing.cancel();
        }
    });
    // Spawned directly instead of through desk.apply(), because that helper keeps its task to
    // itself and leaves nothing to cancel.
    writing = spawn([&desk]() -> Task<void> { co_await desk.target->apply(u"all"_qs, desk.undo); });
    EXPECT_THROW(desk.drive(writing), std::exception);
    EXPECT_EQ(desk.field->text(), u"Dear all, the report is late."_qs);
    const std::optional<UndoEntry> entry = desk.undo.latest();
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->original(), u"team"_qs);
    EXPECT_EQ(entry->result(), u"all"_qs);
    desk.expectStopped();
}

// Two separate mistakes: "wrold" keeps its five letters when corrected, "cofee" gains one. The
// text grows from 21 to 22 units, and only offsets behind the second word shift.
const QString typo = QStringLiteral("I wrold like a cofee.");
const QString fixedTypo = QStringLiteral("I would like a coffee.");

// The user may be typing in this field, so an automatic edit changes just the differing words and
// keeps the caret, where an instruction would move it behind its text.
TEST(AXInstructionTargetWriteTest, AnAutomaticEditIsWrittenAsADiffAtTheCaret) {
    WriteDesk desk(typo, {7, 0});
    desk.captureFor(Intent::automatic);
    EXPECT_EQ(desk.applyAutomatic(fixedTypo), u"written"_qs);
    EXPECT_EQ(desk.field->text(), fixedTypo);
    // Offset 7 is right behind "wrold". Its replacement is equally long and the letter added to
    // "coffee" comes later, so the caret keeps its number.
    EXPECT_EQ(desk.field->selection(), (TextRange{7, 0}));
    EXPECT_TRUE(desk.desktop.keyboard().posted().empty()); // never pasted
    desk.expectStopped();
    const std::optional<UndoEntry> entry = desk.undo.latest();
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->origin(), Origin::automatic);
    EXPECT_TRUE(entry->usesDiff());
    EXPECT_EQ(entry->original(), typo);
    EXPECT_EQ(entry->result(), fixedTypo);
    EXPECT_EQ(entry->capture().text, typo);
    EXPECT_TRUE(entry->capture().hadSelection);
    // The caret was at 7, yet the entry covers the whole text, {0, 21}, since the diff was taken
    // over all of it.
    EXPECT_EQ(entry->capture().selectedRange, (TextRange{0, typo.size()}));
}

TEST(AXInstructionTargetWriteTest, APartialAutomaticEditIsRecordedAndFails) {
    WriteDesk desk(typo, {0, 0});
    desk.captureFor(Intent::automatic);
    // As soon as "coffee" reads back, the user switches to another application: the word before it
    // is not written.
    const SimulatedAppPtr notes = desk.desktop.addApp(u"com.apple.Notes"_qs, u"Notes"_qs);
    // The closure below is stored in the field itself, so it refers back by plain pointer instead
    // of through an owning one.
    SimulatedTextElement* field = desk.field.get();
    field->setParameterizedAttribute(u"AXStringForRange"_qs, [&desk, field,
                                                              notes](const AXAttributeValue& range) {
        // Edits are written from the end of the text towards its start, which keeps the offsets of
        // earlier words valid. "coffee" therefore appears while "wrold" is still waiting, and the
        // switch falls between the two.
        if (field->text().contains(u"coffee")) {
            desk.desktop.activate(notes);
        }
        // Answers as the field normally would, cutting the requested range from its text; an
        // argument that is no range reads as an empty one.
        const TextRange read = range.range().value_or(TextRange{});
        return AXResult<AXAttributeValue>{AXError::success, field->text().mid(read.location, read.length)};
    });
    EXPECT_EQ(desk.applyAutomatic(fixedTypo), u"writeVerificationFailed"_qs);
    EXPECT_EQ(desk.field->text(), u"I wrold like a coffee."_qs);
    desk.expectStopped();
    const std::optional<UndoEntry> entry = desk.undo.latest();
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->origin(), Origin::automatic);
    EXPECT_EQ(entry->original(), typo);
    EXPECT_EQ(entry->result(), u"I wrold like a coffee."_qs);
}

TEST(AXInstructionTargetRestoreTest, GivesTheFocusBackToTheCapturedField) {
    WriteDesk desk(letter, {5, 4});
    desk.captureFor(Intent::instruction);
    desk.desktop.activate(desk.self); // the panel in front
    desk.desktop.deliverNotifications();
    desk.restartTimer();
    EXPECT_EQ(desk.restore(), u"written"_qs);
    EXPECT_EQ(desk.desktop.frontmost(), desk.app);
    // When the application comes forward at once, restoring must not spend any waiting time, not
    // even one polling step.
    EXPECT_LT(desk.elapsed(), 0.001);
    EXPECT_FALSE(desk.target->invalidated()); // restoring is no write: the target observes on
}

// Calls apply() and not restore(), which shows that a write first brings its field back and is
// abandoned when that fails. Nothing may be typed meanwhile, as it would go to whatever is in
// front.
TEST(AXInstructionTargetRestoreTest, GivesUpOrStopsWhenTheFieldDoesNotComeBack) {
    struct Case {
        const char* name;
        std::function<void(WriteDesk&)> meanwhile;
        QString outcome;
        double elapsed;
    };
    // The wait gives up after 0.2 s. A change ends it sooner, but at the next check: one at 0.03 s
    // is noticed at 0.04 and one at 0.05 s at 0.06, which fits a check every 20 ms.
    const std::vector<Case> cases{
        {"never in front again", [](WriteDesk&) {}, u"focusChanged"_qs, 0.2},
        {"a key press while waiting",
         [](WriteDesk& d) { d.at(0.03, [&d] { d.desktop.userPressesKey(SimulatedKey::escape); }); },
         u"textChanged"_qs, 0.04},
        {"the text changes while waiting",
         [](WriteDesk& d) { d.at(0.05, [&d] { d.field->setText(u"Changed"_qs); }); }, u"textChanged"_qs,
         0.06},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteDesk desk(letter, {5, 4});
        desk.captureFor(Intent::instruction);
        desk.desktop.activate(desk.self);
        desk.app->quirks.refusesActivation = true;
        desk.desktop.deliverNotifications();
        desk.restartTimer();
        // Scheduled after the timer was restarted, so the delays and the measured time count from
        // the same moment.
        c.meanwhile(desk);
        EXPECT_EQ(desk.apply(u"all"_qs), c.outcome);
        EXPECT_NEAR(desk.elapsed(), c.elapsed, 0.0015);
        EXPECT_EQ(desk.undo.count(), 0);
        EXPECT_TRUE(desk.desktop.keyboard().posted().empty());
        EXPECT_EQ(desk.desktop.keyboard().enabledTaps(), 0);
    }
}

// An accessibility error while setting the focus comes out under its own word instead of as
// textChanged or focusChanged. The target stays usable, because nothing was written.
TEST(AXInstructionTargetRestoreTest, AFocusRefusalIsReported) {
    WriteDesk desk(letter, {5, 4});
    desk.captureFor(Intent::instruction);
    desk.field->failAttribute(u"AXFocused"_qs, AXError::cannotComplete);
    EXPECT_EQ(desk.restore(), u"AXAttributeError"_qs);
    EXPECT_FALSE(desk.target->invalidated());
}

} // namespace
} // namespace tazel
