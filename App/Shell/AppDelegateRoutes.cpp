// The routes of the composition root: where each gesture, menu command and callback goes.

#include "App/Shell/AppDelegate.h"

#include "App/AlwaysOn/AlwaysOnCoordinator.h"
#include "App/FixCoordination/ActionBarPresenter.h"
#include "App/InstructionPanel/InstructionPanelController.h"
#include "App/InstructionPanel/QuickFix.h"
#include "App/InstructionPanel/ZubAutomaticCoordinator.h"
#include "App/Onboarding/OnboardingWindowController.h"
#include "App/Shell/ServicesFix.h"
#include "App/Shell/StatusItemController.h"
#include "TazelKit/Engine/Fix/FixProvider.h"
#include "TazelKit/Engine/Fix/FixRequestScheduler.h"
#include "TazelKit/Engine/Fix/UndoStore.h"
#include "TazelKit/Engine/LocalTools/InlineAction.h"
#include "TazelKit/Overlay/HUDController.h"
#include "TazelKit/Settings/SettingsStore.h"
#include "TazelKit/Support/Async/Async.h"
#include "TazelKit/Support/Log.h"
#include "TazelKit/TextAccess/AppPolicyStore.h"
#include "TazelKit/TextAccess/FrontmostAppTracker.h"
#include "TazelKit/Zub/ZubExperience.h"
#include "TazelKit/Zub/ZubRequestScheduler.h"

#include <QApplication>
#include <QWidget>

namespace tazel {

namespace {

// Whether one of the program's own windows (settings, help, onboarding, an alert) is up and can
// take the keyboard; overlay panels and menus cannot.
bool hasVisibleKeyWindow() {
    for (const QWidget* widget : QApplication::topLevelWidgets()) {
        if (!widget->isVisible() || widget->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus)) {
            continue;
        }
        // The type is compared whole, not as a bit: popups, tool windows and tooltips also contain
        // the Qt::Window bit, so a flag test would count them too.
        const Qt::WindowType type = widget->windowType();
        if (type == Qt::Window || type == Qt::Dialog) {
            return true;
        }
    }
    return false;
}

} // namespace

// The stub is tested first, so with it the stored choice is not read. Nothing is cached here; the
// answer is worked out anew on each call.
bool AppDelegate::managedInEffect() const {
    return !useStubProvider_ && SettingsStore::storedProviderChoice(
                                    services_.defaults, offersManagedService()) == ProviderChoice::managed;
}

bool AppDelegate::usesDecisionService() const {
    return ZubExperience::isEnabled(services_.defaults) && managedInEffect();
}

bool AppDelegate::usesInstructionPanel() const {
    return ZubExperience::panelEnabled(services_.defaults) && managedInEffect();
}

void AppDelegate::warmUp() {
    // With an own key or the stub this goes on to the warm-up even while the experience switch is
    // on, because `usesDecisionService` also requires the managed connection.
    if (settings_->isPaused.value() || usesDecisionService()) {
        return;
    }
    connection_->warmUp();
}

bool AppDelegate::focusedInlineCommand() const {
    const std::optional<FixCoordinator::FocusedSelection> focused = coordinator_->focusedSelection();
    // False also covers no focused field and a field without text, so in those cases `routeFix`
    // hands the gesture to the quick fix when the decision service is in effect.
    return focused && focused->text && InlineAction::parse(*focused->text).has_value();
}

void AppDelegate::routeFix() {
    // The open panel owns the gesture.
    if (instructionPanel_->isShown()) {
        return;
    }
    // With the decision service in effect the quick fix takes the gesture, unless onboarding's
    // try wants it or the field holds an inline command, which the classic fix answers. An own
    // key or the stub always goes on to the classic roads.
    const bool onboardingWantsKey = onboarding_->wantsHotkey();
    // Empty means the question was not asked, either because the classic roads apply or because
    // onboarding wants the key.
    std::optional<bool> inlineCommand;
    if (usesDecisionService() && !onboardingWantsKey) {
        inlineCommand = focusedInlineCommand();
        if (!*inlineCommand) {
            quickFix_->run();
            return;
        }
    }
    ActionBarController& bar = actionBar_->bar();
    // A filled `inlineCommand` can only be true here, since false has already returned, so a field
    // with an inline command passes the bar by and goes on to the fix. Otherwise a visible bar
    // takes the gesture as a pick of its selected item, and it does so ahead of onboarding.
    if (bar.isVisible() && !inlineCommand.value_or(focusedInlineCommand())) {
        bar.pickSelected(false);
        return;
    }
    // The gesture ends here even when onboarding has no model, so it cannot start a fix in another
    // application meanwhile.
    if (onboardingWantsKey) {
        if (const std::shared_ptr<OnboardingModel>& model = onboarding_->model()) {
            model->runTryIt();
        }
        return;
    }
    // The bar can still be open here only when the field holds an inline command; it is closed
    // before the fix starts.
    actionBar_->closeAndForget();
    coordinator_->runFix(FixCoordinator::Trigger::defaultAction, std::nullopt);
}

void AppDelegate::routeMenuFix(FixCoordinator::Trigger trigger) {
    // The menu's fix items open the panel when the decision service is in effect.
    if (usesDecisionService()) {
        // The panel is not told the trigger, which matters on the classic road only.
        instructionPanel_->show();
        return;
    }
    coordinator_->runFix(trigger, std::nullopt);
}

void AppDelegate::routeUndo() {
    if (onboarding_->wantsHotkey()) {
        if (const std::shared_ptr<OnboardingModel>& model = onboarding_->model()) {
            model->undoTryIt();
        }
        return;
    }
    // Outside onboarding's try the gesture does the same as `routeMenuUndo`, which does not ask
    // onboarding itself.
    routeMenuUndo();
}

void AppDelegate::routeMenuUndo() {
    // Always-on checking drops its presentation and requests before the undo starts, not after it.
    alwaysOn_->invalidatePresentation(true);
    coordinator_->runUndo();
}

void AppDelegate::routeHold() {
    if (actionBar_->bar().isVisible()) {
        return;
    }
    // The panel has its own switch, apart from the experience switch. With the managed connection,
    // the panel switch on and the experience switch off, a hold opens the panel while a double tap
    // takes the classic fix.
    if (usesInstructionPanel()) {
        instructionPanel_->show();
        return;
    }
    coordinator_->runFix(FixCoordinator::Trigger::actionMenu, std::nullopt);
}

void AppDelegate::routeShowModes() {
    if (instructionPanel_->isShown() || onboarding_->wantsHotkey()) {
        return;
    }
    // An earlier gesture may have left a quick fix or a coordinator fix running, so both are
    // cancelled and the HUD is hidden first. The order matters: the cancel has to reach the old
    // task, not the one that `runFix` starts below.
    quickFix_->cancel();
    coordinator_->currentTask().cancel();
    hud_->hide();
    coordinator_->runFix(FixCoordinator::Trigger::actionMenu, std::nullopt);
}

// Covers the same two surfaces that `routeSelectMenuItem` acts on; keep the two methods in step,
// or a selection could be announced as possible and then do nothing.
bool AppDelegate::routeIsMenuVisible() const {
    return actionBar_->bar().isVisible() || instructionPanel_->isShown();
}

void AppDelegate::routeSelectMenuItem() {
    // The panel is asked before the bar, so if both were up the selection would submit the panel.
    // With neither up nothing happens.
    if (instructionPanel_->isShown()) {
        instructionPanel_->submit();
    } else if (actionBar_->bar().isVisible()) {
        actionBar_->bar().pickSelected(false);
    }
}

void AppDelegate::showActionBar(std::optional<QRectF> anchor, bool wholeField) {
    alwaysOn_->invalidatePresentation(false);
    // The choice can come back after the root is gone. The callback therefore holds only a weak
    // pointer and drops the choice when the lock fails or the pointer inside is null.
    const std::weak_ptr<AppDelegate*> weak = self_;
    actionBar_->show(anchor, wholeField, settings_->recentTranslationLanguages.value(),
                     coordinator_->frontmost().targetApp(), [weak](ActionChoice choice) {
                         if (const auto root = weak.lock(); root && *root) {
                             (*root)->coordinator_->runWhenIdle(std::move(choice));
                         }
                     });
}

void AppDelegate::manualActivityChanged(ManualWriter writer, bool busy) {
    // Only the fix coordinator drives the status item's working state.
    if (writer == ManualWriter::fixCoordinator) {
        statusItem_->setBusy(busy);
    }
    // Only the panel drops always-on checking's presentation and requests as it starts.
    if (writer == ManualWriter::panel && busy) {
        alwaysOn_->invalidatePresentation(true);
    }
    // From here on both writers are treated alike. When the panel starts, for example, the status
    // item stays as it was, always-on checking is invalidated and told, the automatic edit is
    // cancelled and the watcher is marked as applying an edit.
    alwaysOn_->manualActivityChanged(busy);
    // Cancelled at the end of a manual edit as well as at its start.
    automatic_->cancel(QStringLiteral("manual fix"));
    // The flag is already down when `didApplyEdit` is called below, so the watcher hears of the
    // finished edit as one no longer under way.
    automatic_->watcher().isApplyingEdit = busy;
    if (!busy) {
        automatic_->watcher().didApplyEdit();
    }
}

void AppDelegate::settingsWillChange() {
    // This test and the ones in `invalidateCaches` let a settings change arrive before the panel
    // or the schedulers have been built. The target decides only whether a line is logged; the
    // panel is dismissed either way.
    if (instructionPanel_) {
        if (instructionPanel_->target() != nullptr) {
            qCInfo(Log::overlay) << "Instruction panel cancelled by settings notification";
        }
        instructionPanel_->dismiss(false);
    }
    invalidateCaches();
}

void AppDelegate::invalidateCaches() {
    // The task is given its own shared pointers, so it does not reach through the root for the
    // schedulers.
    const std::shared_ptr<FixRequestScheduler> requests = requests_;
    const std::shared_ptr<ZubRequestScheduler> decisions = zubRequests_;
    if (!requests) {
        return;
    }
    // Finished tasks are dropped on each call, so the list does not grow with every settings
    // change. Those still running stay, because removing one would end its ownership early.
    std::erase_if(invalidations_, [](const ScopedTask& task) { return task.handle().isFinished(); });
    invalidations_.emplace_back(spawn([requests, decisions]() -> Task<void> {
        // The second cache waits for the first to be emptied; without a decision scheduler the
        // task ends after the first.
        co_await requests->invalidate();
        if (decisions) {
            co_await decisions->invalidate();
        }
    }));
}

void AppDelegate::refreshFrontAppStatus() {
    const AppRef app = coordinator_->frontmost().targetApp();
    // Without an application or its identifier, the policy is looked up under an empty string,
    // while the writing mode is asked with no identifier at all.
    const std::optional<QString> bundleID = app ? app->bundleIdentifier() : std::nullopt;
    const std::optional<QString> name = app ? app->localizedName() : std::nullopt;
    statusItem_->setAppDisabled(policies_->policy(bundleID.value_or(QString())) == AppPolicy::disabled, name);
    statusItem_->setLocalTools(settings_->providerChoice.value() == ProviderChoice::local);
    statusItem_->setMode(settings_->writingModes.mode(bundleID), name);
}

bool AppDelegate::canRestartWhenIdle() const {
    // Every condition must hold, so a single undo entry or one Services fix in flight is enough to
    // refuse. The status menu, the bar and the panel are asked separately because
    // `hasVisibleKeyWindow` leaves out menus and overlay panels.
    return !activity_.isBusy && !alwaysOn_->hasUpdateBlockingWork() && !automatic_->hasTask() &&
           servicesFix_->fixesInFlight() == 0 && undoStore_->count() == 0 &&
           instructionPanel_->target() == nullptr && !statusItem_->menuIsOpen() &&
           !actionBar_->bar().isVisible() && !hasVisibleKeyWindow();
}

} // namespace tazel
