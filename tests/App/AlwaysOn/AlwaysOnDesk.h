#pragma once

#include "App/AlwaysOn/AlwaysOnCoordinator.h"
#include "App/Shell/AppDelegate.h"
#include "TazelKit/Overlay/CommandPillButton.h"
#include "TazelKit/Overlay/FixReviewView.h"
#include "TazelKit/Zub/ZubExperience.h"
#include "tests/App/FixCoordination/FixDesk.h"

#include <QPointer>

#include <string>
#include <vector>

namespace tazel::test {

// The fix-coordination desk with always-on checking beside the manual fix, wired as the shell
// wires them: the program's registered defaults with both rollout switches stored false, one
// scheduler for both, the manual fix's busy changes reported to always-on checking, its undo
// running the manual undo, the scheduler emptied before any settings or policy change, and the
// typing guard interrupting the provider's writes.
//
//     AlwaysOnDesk desk(u"Hello there"_s);
//     desk.settings.alwaysOn.set(true);            // watching starts (trusted, switches off)
//     desk.provider->script(Step::reply(u"I have a cat."_s));
//     desk.type(u" I has a cat."_s);
//     desk.wait(1.0);                               // the short pause checks and offers the pill
class AlwaysOnDesk : public FixDesk {
public:
    explicit AlwaysOnDesk(const QString& text = {}) : FixDesk(text) {
        coordinator.onBusyChanged = [this](bool busy) {
            busyChanges.push_back(busy);
            alwaysOn.manualActivityChanged(busy);
        };
        alwaysOn.onUndo = [this] { coordinator.runUndo(); };
        alwaysOn.onCheckingChanged = [this](bool checking) { checkingChanges.push_back(checking); };
        // A held answer leaves time free to move.
        otherRequests = [this] { return alwaysOn.isRequesting() && provider->heldCount() == 0; };
        // The watcher's poll would take a key in once more at a moment of its own; the field's
        // notifications and the key monitor suffice here, and pauses come exactly on time.
        alwaysOn.watcher().pollInterval = 3600;
        hudStates.clear();
    }
    ~AlwaysOnDesk() {
        // Nothing of the coordinator may still run when it goes.
        alwaysOn.invalidatePresentation(true);
        drive([this] { return !alwaysOn.isChecking() && !activity.isBusy; }, std::chrono::seconds(5));
    }

    // The shell's look at the trust: a change restarts or stops watching.
    void setTrusted(bool trusted) {
        desktop.accessibility().setTrusted(trusted);
        alwaysOn.setEnabled(settings.alwaysOn.value() || settings.prepareShortcut.value());
    }

    // The user types at the caret, one key after the other, 50 ms apart.
    void type(const QString& text) {
        for (const QChar c : text) {
            desktop.userTypes(QString(c));
            wait(0.05);
        }
    }
    // Time passes with everything it brings.
    void wait(double seconds) {
        drive([] { return false; }, durationFromSeconds(seconds));
    }
    // The user types `text` and pauses; the check that follows waits, held, for the test's answer
    // (`provider->release`). False when no check came.
    bool typeAndHoldTheCheck(const QString& text) {
        provider->script(FakeFixProvider::Step::hold());
        type(text);
        wait(settings.alwaysOnDelay.value());
        return drive([this] { return provider->heldCount() == 1; }, std::chrono::seconds(5));
    }
    // A typing pause of the short stage, and what it starts run to its end.
    void pause() {
        wait(settings.alwaysOnDelay.value());
        settleChecks();
    }
    // The long stage of the same pause.
    void longPause() {
        wait(SettingsStore::fragmentExtraDelay);
        settleChecks();
    }
    bool settleChecks() {
        return drive(
            [this] { return !alwaysOn.isChecking() && !alwaysOn.isRequesting() && !activity.isBusy; },
            std::chrono::seconds(5));
    }
    // Clicks a button of the always-on pill (opening its review first).
    void clickPill(const char* name) {
        auto button = [this](const char* which) {
            return alwaysOn.pill().panel()->content()->findChild<CommandPillButton*>(
                QString::fromLatin1(which));
        };
        button(FixReviewView::reviewButtonName)->click();
        button(name)->click();
        pumpMainLoop();
    }
    void putCaretAtEnd() {
        field->setSelection(TextRange{field->text().size(), 0});
        desktop.deliverNotifications();
        pumpMainLoop();
    }

    std::vector<bool> checkingChanges;

private:
    // Before the coordinator is made: the registered defaults, with both rollout switches off.
    bool registered_ = [this] {
        defaults->registerDefaults(AppDelegate::registeredDefaults(true));
        defaults->set(ZubExperience::enabledKey, PlistValue(false));
        defaults->set(AlwaysOnCoordinator::automaticRolloutKey, PlistValue(false));
        return true;
    }();
    // As the shell does: every settings or policy change empties the shared scheduler first.
    Subscription settingsInvalidation =
        settings.objectWillChange().subscribe([this] { invalidateRequests(); });
    Subscription policyInvalidation = policies.objectWillChange().subscribe([this] { invalidateRequests(); });

    void invalidateRequests() {
        spawn([requests = requests]() -> Task<void> { co_await requests->invalidate(); });
    }

public:
    AlwaysOnCoordinator alwaysOn{AlwaysOnCoordinator::Services{desktop.platform(), clock, settings, policies,
                                                               defaults.defaults(), hud, undoStore, activity,
                                                               writeEngine, overlayEnvironment()},
                                 engine, requests};
};

} // namespace tazel::test
