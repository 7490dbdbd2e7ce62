/*
 * Checks AXInstructionTarget against a simulated desktop: which fields a capture refuses, what an
 * accepted capture records, and which later changes end its validity. A desk supplies the
 * application, field, policies, input and a virtual clock; a test alters that state, then reads
 * either the outcome string of a capture or the state of the captured target. Changes reach a
 * target through delivered notifications, dispatched input, policy changes, or a timed check that
 * runs when the desk's clock is ticked. The watch tests therefore capture first, make the change
 * next, and only then deliver notifications or advance time.
 */
#include "TazelKit/Zub/AXInstructionTarget.h"

#include "Platform/Simulated/SimulatedDesktop.h"
#include "Platform/Simulated/SimulatedTextElement.h"
#include "TazelKit/TextAccess/AppPolicyStore.h"
#include "TazelKit/TextAccess/KeystrokeSender.h"
#include "TazelKit/TextAccess/TextAccessError.h"
#include "tests/Common/AsyncTesting.h"
#include "tests/Common/LogCapture.h"
#include "tests/Common/QtPrinters.h"
#include "tests/Zub/InstructionTargetDesk.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tazel {
namespace {

using namespace std::chrono_literals;
using Intent = FieldEligibility::Intent;
using Kind = SimulatedAccessibility::Call::Kind;

// Category under which the refusal messages must appear; log.contains matches it together with the
// level and the text.
const QString textAccessCategory = QStringLiteral("com.hethan.vossel.textaccess");

using TargetDesk = test::InstructionTargetDesk;

// One situation in which a capture must be refused. setUp changes a fresh desk before the capture,
// and expected is the outcome string that the capture must then give. A null loggedReason is a
// requirement too: no "Capture unsupported in" message may appear.
struct RefusalCase {
    const char* name;
    Intent intent;
    EditLevel ceiling;
    std::function<void(TargetDesk&)> setUp;
    const char* expected;
    // The reason logged with "Capture unsupported in", when one is.
    const char* loggedReason = nullptr;
};

// Each row upsets one desk and names the refusal that must win. Two rows expect
// "unsupportedTextLayout" with no logged reason, those where the observer or its registrations
// fail, so that outcome does not imply a log message.
TEST(AXInstructionTargetCaptureTest, RefusesFieldsItCannotAddressReliably) {
    // Hangs the text area directly on the application element and focuses it, so the focused field
    // has no window above it.
    const auto windowless = [](TargetDesk& desk) {
        auto loose =
            desk.app->applicationElement()->addTextElement(QStringLiteral("AXTextArea"), u"Loose text"_qs);
        desk.app->focus(loose);
    };
    // Redirects only the application's AXFocusedWindow. The focus stays on the original field, so
    // the field's own window and the reported one disagree.
    const auto foreignWindow = [](TargetDesk& desk) {
        auto other = desk.app->addWindow(u"Other"_qs);
        desk.app->applicationElement()->setAttribute(u"AXFocusedWindow"_qs, other->handle());
    };
    // Answers every range with the same successful but unrelated text. No read fails, so only
    // comparing the range text with the field's value can reveal the mismatch.
    const auto rangeTextDiffers = [](TargetDesk& desk) {
        desk.field->setParameterizedAttribute(u"AXStringForRange"_qs, [](const AXAttributeValue&) {
            return AXResult<AXAttributeValue>{AXError::success, u"Something else entirely"_qs};
        });
    };
    // The newline is added at offset 5 and the first three units are then selected. The selection
    // is what matters here: a field with such a separator and a bare caret is accepted in a later
    // test.
    const auto separatorsWithSelection = [](TargetDesk& desk) {
        desk.field->insertValueOnlyText(5, u"\n"_qs);
        desk.field->setSelection({0, 3});
    };
    // The emoji takes two UTF-16 units, so the text has four: "a" at 0, the surrogate pair at 1
    // and 2, and "b" at 3. A caret at 2 falls between the two halves of the pair.
    const auto splitCharacter = [](TargetDesk& desk) {
        desk.field->setText(QStringLiteral("a\U0001F600b"));
        desk.field->setSelection({2, 0});
    };
    // Changes the placeholder as a side effect of the range read, yet answers with the correct
    // text. The range comparison thus passes, and the change can only be noticed by a check made
    // after that read. The handler holds a raw pointer because the field it is set on outlives its
    // use here, and a shared pointer could make the field own itself.
    const auto changedWhileCapturing = [](TargetDesk& desk) {
        auto* field = desk.field.get();
        field->setParameterizedAttribute(u"AXStringForRange"_qs, [field](const AXAttributeValue& parameter) {
            field->setPlaceholder(u"Changed meanwhile"_qs);
            const TextRange range = parameter.range().value_or(TextRange{});
            return AXResult<AXAttributeValue>{AXError::success,
                                              field->text().mid(range.location, range.length)};
        });
    };
    const std::vector<RefusalCase> cases{
        {"untrusted", Intent::instruction, EditLevel::rewrite,
         [](TargetDesk& d) { d.desktop.accessibility().setTrusted(false); }, "notTrusted"},
        {"nothing in front", Intent::instruction, EditLevel::rewrite,
         [](TargetDesk& d) { d.desktop.activate(nullptr); }, "notTrusted"},
        {"no bundle identifier", Intent::instruction, EditLevel::rewrite,
         [](TargetDesk& d) {
             // The nameless application gets a focused text field of its own, so the refusal comes
             // from the missing identifier and not from a missing field.
             auto nameless = d.desktop.addApp(std::nullopt, u"Nameless"_qs);
             nameless->addFocusedTextField(u"Some text here"_qs);
             d.desktop.activate(nameless);
         },
         "excludedApp"},
        {"disabled by the user", Intent::instruction, EditLevel::rewrite,
         [](TargetDesk& d) { d.policies.set(AppPolicy::disabled, u"com.apple.TextEdit"_qs); }, "disabled"},
        {"automatic under a skip ceiling", Intent::automatic, EditLevel::skip, [](TargetDesk&) {}, "ceiling"},
        {"secure field", Intent::instruction, EditLevel::rewrite,
         [](TargetDesk& d) { d.field->setSecure(true); }, "secure"},
        {"search placeholder", Intent::instruction, EditLevel::rewrite,
         [](TargetDesk& d) { d.field->setPlaceholder(u"Search mail"_qs); }, "search"},
        {"urlbar identifier", Intent::instruction, EditLevel::rewrite,
         [](TargetDesk& d) { d.field->setAttribute(u"AXIdentifier"_qs, u"urlbar-input"_qs); }, "search"},
        {"composing", Intent::instruction, EditLevel::rewrite,
         [](TargetDesk& d) {
             // Marks units 3 and 4 as text that an input method is still composing.
             d.field->setAttribute(u"AXMarkedTextRange"_qs, TextRange{3, 2});
         },
         "composing"},
        {"read-only", Intent::instruction, EditLevel::rewrite,
         [](TargetDesk& d) { d.field->setEditable(false); }, "readOnly"},
        {"automatic with a selection", Intent::automatic, EditLevel::rewrite,
         [](TargetDesk& d) {
             // Refused as "selected" under the automatic intent. The separator row below also has
             // a selection, but under an instruction, and is refused for its layout instead.
             d.field->setSelection({0, 5});
         },
         "selected"},
        {"ignored writes without direct replace", Intent::automatic, EditLevel::rewrite,
         [](TargetDesk& d) {
             // Both settings are needed: this one lists the application as ignoring selected-text
             // writes, and the quirk below takes away range replacement, the alternative to them.
             d.defaults->set(AXTextProvider::selectedTextWriteIgnoredAppsKey,
                             PlistValue(QStringList{u"com.apple.TextEdit"_qs}));
             d.app->quirks.lacksRangeReplacement = true;
         },
         "unsupportedWrite"},
        {"too long", Intent::instruction, EditLevel::rewrite,
         [](TargetDesk& d) { d.field->setText(QString(24001, u'a')); }, "tooLong"},
        {"no selection range", Intent::instruction, EditLevel::rewrite,
         [](TargetDesk& d) { d.field->setReportsSelection(false); }, "unsupportedTextLayout",
         "no selection range"},
        {"no window", Intent::instruction, EditLevel::rewrite, windowless, "unsupportedTextLayout",
         "no window"},
        {"window not focused", Intent::instruction, EditLevel::rewrite, foreignWindow,
         "unsupportedTextLayout", "window is not focused window"},
        {"range text differs", Intent::instruction, EditLevel::rewrite, rangeTextDiffers,
         "unsupportedTextLayout", "range text differs from value"},
        {"selection across separators", Intent::instruction, EditLevel::rewrite, separatorsWithSelection,
         "unsupportedTextLayout", "selection in multi-paragraph web editor"},
        {"selection splits a character", Intent::instruction, EditLevel::rewrite, splitCharacter,
         "unsupportedTextLayout", "snapshot"},
        {"no observer", Intent::instruction, EditLevel::rewrite,
         [](TargetDesk& d) { d.desktop.accessibility().setObserversAvailable(false); },
         "unsupportedTextLayout"},
        {"field refuses notification registrations", Intent::instruction, EditLevel::rewrite,
         [](TargetDesk& d) { d.field->setRefusesNotifications(true); }, "unsupportedTextLayout"},
        {"changed before the last check", Intent::instruction, EditLevel::rewrite, changedWhileCapturing,
         "textChanged"},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new desk for each row keeps policies, quirks and stored defaults from leaking into the
        // next one.
        TargetDesk desk;
        c.setUp(desk);
        // Delivers what setUp queued before the capture begins, so that the outcome reflects the
        // field's state and not a late notification.
        desk.desktop.deliverNotifications();
        // Starts after setUp, so only messages from the capture itself are counted.
        test::LogCapture log;
        EXPECT_EQ(desk.captureOutcome(c.intent, c.ceiling), QString::fromUtf8(c.expected));
        const bool logged = log.anyMessageContains(u"Capture unsupported in");
        // Checked in both directions: a missing message fails a row with a reason, and an
        // unexpected one fails a row without.
        EXPECT_EQ(logged, c.loggedReason != nullptr);
        if (c.loggedReason) {
            EXPECT_TRUE(log.contains(textAccessCategory, QtInfoMsg,
                                     u"Capture unsupported in com.apple.TextEdit: "_qs +
                                         QString::fromUtf8(c.loggedReason)));
        }
        // The field's text never reaches the log.
        EXPECT_FALSE(log.anyMessageContains(u"Hello world"));
    }
}

// The outcome string alone cannot show what was read on the way to it, so these cases inspect the
// recorded accessibility calls.
TEST(AXInstructionTargetCaptureTest, RefusesBeforeTouchingWhatItMustNotRead) {
    {
        SCOPED_TRACE("a skip ceiling asks no element");
        TargetDesk desk;
        // Forgets the calls made while the desk was built, which would otherwise count against the
        // capture.
        desk.desktop.accessibility().clearCalls();
        EXPECT_EQ(desk.captureOutcome(Intent::automatic, EditLevel::skip), u"ceiling"_qs);
        EXPECT_TRUE(desk.desktop.accessibility().calls().empty());
    }
    {
        SCOPED_TRACE("a secure field's value is never read");
        TargetDesk desk;
        desk.field->setSubrole(u"AXSecureTextField"_qs);
        desk.desktop.accessibility().clearCalls();
        EXPECT_EQ(desk.captureOutcome(Intent::instruction), u"secure"_qs);
        // Other attributes may be read, since the subrole has to be known to refuse the field; the
        // value and the selection may not.
        EXPECT_EQ(desk.desktop.accessibility().count(Kind::read, u"AXValue"_qs), 0);
        EXPECT_EQ(desk.desktop.accessibility().count(Kind::read, u"AXSelectedTextRange"_qs), 0);
    }
}

TEST(AXInstructionTargetCaptureTest, RecordsTheFieldAsCaptured) {
    TargetDesk desk(u"Dear team, the report is late."_qs);
    // Units 5 to 8 are "team", so a non-empty selection must be recorded as it stands.
    desk.field->setSelection({5, 4});
    desk.field->setPlaceholder(u"Message"_qs);
    desk.desktop.deliverNotifications();

    const auto target = desk.capture();
    EXPECT_EQ(target->snapshot().text(), u"Dear team, the report is late."_qs);
    EXPECT_EQ(target->snapshot().selection(), (TextRange{5, 4}));
    EXPECT_EQ(target->snapshot().identity().processID, desk.pid());
    EXPECT_FALSE(target->snapshot().identity().elementID.isNull());
    EXPECT_EQ(target->contextSignals().app, u"TextEdit"_qs);
    EXPECT_EQ(target->contextSignals().bundleID, u"com.apple.TextEdit"_qs);
    EXPECT_EQ(target->contextSignals().placeholder, u"Message"_qs);
    EXPECT_EQ(target->contextSignals().role, u"AXTextArea"_qs);
    EXPECT_EQ(target->contextSignals().recipient, std::nullopt);
    ASSERT_TRUE(target->fieldFrame().has_value());
    EXPECT_GT(target->fieldFrame()->width(), 0);
    EXPECT_GT(target->fieldFrame()->height(), 0);
    EXPECT_TRUE(target->anchor().has_value());
    EXPECT_FALSE(target->invalidated());
    EXPECT_TRUE(target->validate());
    // Reading an unchanged field again must give a snapshot equal to the captured one, or later
    // comparisons would report changes that never happened.
    EXPECT_EQ(target->currentSnapshot(), target->snapshot());

    // Two captures of one field are told apart.
    EXPECT_NE(desk.capture()->snapshot().identity().elementID, target->snapshot().identity().elementID);
}

TEST(AXInstructionTargetCaptureTest, FieldWithValueOnlySeparatorsIsTakenWithABareCaret) {
    TargetDesk desk(u"First lineSecond line"_qs);
    // "First line" has ten units, so the newline goes exactly between the two lines. The snapshot
    // must contain it, and the caret at 4 lies before it, where the separator shifts no offset.
    desk.field->insertValueOnlyText(10, u"\n"_qs);
    desk.field->setSelection({4, 0});
    desk.desktop.deliverNotifications();
    const auto target = desk.capture();
    EXPECT_EQ(target->snapshot().text(), u"First line\nSecond line"_qs);
}

// A captured target with a counter of its invalidations.
struct WatchedTarget {
    // Declared before the target so that it is destroyed after it: the target is still watching
    // this desk's desktop, policies and clock when it goes away.
    TargetDesk desk;
    std::unique_ptr<AXInstructionTarget> target;
    int invalidations = 0;

    WatchedTarget() {
        target = desk.capture();
        // The callback holds this object's address, so a WatchedTarget must stay where it was
        // constructed.
        target->onInvalidated = [this] { ++invalidations; };
    }
};

// Rows expecting 0 matter as much as the others: they keep a target usable through events that
// leave the field alone. The policy row sets a policy for a different application and still
// expects an invalidation.
TEST(AXInstructionTargetWatchTest, InvalidatesOnceForEachKindOfChange) {
    struct Case {
        const char* name;
        std::function<void(WatchedTarget&)> change;
        int expected;
    };
    // Builds a change that sends one input event. An origin of 0 stands for the user; passing the
    // keystroke sender's marker makes the same key count as the program's own, which must not
    // invalidate.
    const auto dispatch = [](InputEvent::Type type, qint64 origin = 0) {
        return [type, origin](WatchedTarget& w) {
            InputEvent event;
            event.type = type;
            event.keyCode = 53; // Escape: leaves the text alone
            event.sourceUserData = origin;
            w.desk.desktop.keyboard().dispatch(event);
        };
    };
    const std::vector<Case> cases{
        {"value notification",
         [](WatchedTarget& w) {
             // The text is not altered here: the value notification is enough by itself. A
             // selection notification, in the next row, leaves the target valid as long as the
             // selection is unchanged.
             w.desk.desktop.accessibility().notify(w.desk.field, u"AXValueChanged"_qs);
             w.desk.desktop.deliverNotifications();
         },
         1},
        {"selection notification, field unchanged",
         [](WatchedTarget& w) {
             w.desk.desktop.accessibility().notify(w.desk.field, u"AXSelectedTextChanged"_qs);
             w.desk.desktop.deliverNotifications();
         },
         0},
        {"selection moved",
         [](WatchedTarget& w) {
             w.desk.field->setSelection({0, 2});
             w.desk.desktop.deliverNotifications();
         },
         1},
        {"user key", dispatch(InputEvent::Type::keyDown), 1},
        {"user click", dispatch(InputEvent::Type::leftMouseDown), 1},
        {"user right click", dispatch(InputEvent::Type::rightMouseDown), 1},
        {"user scroll", dispatch(InputEvent::Type::scrollWheel), 1},
        {"own key", dispatch(InputEvent::Type::keyDown, CGKeystrokeSender::eventMarker), 0},
        {"policy change",
         [](WatchedTarget& w) { w.desk.policies.set(AppPolicy::pasteboard, u"com.apple.Notes"_qs); }, 1},
        {"several changes",
         [](WatchedTarget& w) {
             // A click, a key, its notifications and a second of timed checks each give cause to
             // invalidate, yet the callback may run only once.
             w.desk.desktop.userClicks();
             w.desk.desktop.userTypes(u"x"_qs);
             w.desk.desktop.deliverNotifications();
             w.desk.tick(1s);
         },
         1},
        {"this program in front",
         [](WatchedTarget& w) {
             // Bringing this program itself to the front must not cost it the target, even after a
             // second of timed checks.
             w.desk.desktop.activate(w.desk.self);
             w.desk.desktop.deliverNotifications();
             w.desk.tick(1s);
         },
         0},
        {"another application in front",
         [](WatchedTarget& w) {
             auto other = w.desk.desktop.addApp(u"com.apple.Notes"_qs, u"Notes"_qs);
             w.desk.desktop.activate(other);
             // Long enough for the timed check, which the next test places after 100 ms and no
             // later than 150 ms.
             w.desk.tick(150ms);
         },
         1},
        {"app cannot name its focused element",
         [](WatchedTarget& w) {
             // Failing to name the focused element is not evidence that the focus moved, so the
             // target stays valid.
             w.desk.app->applicationElement()->failAttribute(u"AXFocusedUIElement"_qs, AXError::noValue);
             w.desk.tick(1s);
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WatchedTarget watched;
        c.change(watched);
        EXPECT_EQ(watched.invalidations, c.expected);
        // Ties the flag to the callback: a target reports itself invalidated exactly in the rows
        // where the callback ran.
        EXPECT_EQ(watched.target->invalidated(), c.expected > 0);
    }
}

// No notifications are delivered here, so the callback has to come from the timed check.
TEST(AXInstructionTargetWatchTest, TheTimerFindsChangesThatSendNoNotification) {
    struct Case {
        const char* name;
        std::function<void(TargetDesk&)> change;
    };
    const std::vector<Case> cases{
        {"placeholder", [](TargetDesk& d) { d.field->setPlaceholder(u"Write here"_qs); }},
        {"window title",
         [](TargetDesk& d) { d.field->enclosingWindow()->setAttribute(u"AXTitle"_qs, u"Renamed"_qs); }},
        {"subrole becomes search", [](TargetDesk& d) { d.field->setSubrole(u"AXSearchField"_qs); }},
        {"composition starts",
         [](TargetDesk& d) {
             d.field->setAttribute(u"AXMarkedTextRange"_qs, TextRange{0, 1});
         }},
        {"application quits", [](TargetDesk& d) { d.app->quit(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WatchedTarget watched;
        c.change(watched.desk);
        // validate and currentSnapshot look at the field at once and already reject it, but asking
        // them does not run the callback; the count is still 0 afterwards.
        EXPECT_FALSE(watched.target->validate());
        EXPECT_EQ(watched.target->currentSnapshot(), std::nullopt);
        // Brackets the check: nothing at 100 ms, one invalidation by 150 ms.
        watched.desk.tick(100ms);
        EXPECT_EQ(watched.invalidations, 0);
        watched.desk.tick(50ms);
        EXPECT_EQ(watched.invalidations, 1);
    }
}

// Stopping and destroying both end the watch without calling the owner, and both must leave no
// timer on the clock.
TEST(AXInstructionTargetWatchTest, StopAndDestructionEndTheWatchSilently) {
    WatchedTarget watched;
    watched.target->stop();
    // After stop the target counts as invalidated although its callback never ran, so an owner
    // cannot rely on the callback alone to learn the state.
    EXPECT_TRUE(watched.target->invalidated());
    EXPECT_FALSE(watched.target->validate());
    watched.desk.desktop.userClicks();
    watched.desk.field->setText(u"Changed"_qs);
    watched.desk.desktop.deliverNotifications();
    watched.desk.tick(1s);
    EXPECT_EQ(watched.invalidations, 0);
    EXPECT_EQ(watched.desk.clock.pendingTimers(), 0u);

    WatchedTarget dropped;
    // Each step below uses a different route to the destroyed target: input, policies,
    // notifications and time. A registration left behind on one of them would call into freed
    // memory.
    dropped.target.reset();
    dropped.desk.desktop.userClicks();
    dropped.desk.policies.set(AppPolicy::disabled, u"com.apple.TextEdit"_qs);
    dropped.desk.desktop.accessibility().notify(dropped.desk.field, u"AXValueChanged"_qs);
    dropped.desk.desktop.deliverNotifications();
    dropped.desk.tick(1s);
    EXPECT_EQ(dropped.invalidations, 0);
    EXPECT_EQ(dropped.desk.clock.pendingTimers(), 0u);
}

// The target is destroyed while its own notification is still running, so it must not touch its
// members once the callback returns.
TEST(AXInstructionTargetWatchTest, AnOwnerMayDropTheTargetFromItsCallback) {
    WatchedTarget watched;
    // Replaces the counting callback from the constructor. The reset comes last because the target
    // owns this closure and may destroy it along with itself.
    watched.target->onInvalidated = [&watched] {
        ++watched.invalidations;
        watched.target.reset();
    };
    watched.desk.field->setPlaceholder(u"Other"_qs);
    watched.desk.tick(150ms);
    // Gives a leftover timer the chance to fire again; the count must remain 1.
    watched.desk.tick(1s);
    EXPECT_EQ(watched.invalidations, 1);
    EXPECT_EQ(watched.target, nullptr);
}

} // namespace
} // namespace tazel
