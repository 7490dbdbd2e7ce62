#pragma once

#include "App/FixCoordination/ActivityLock.h"
#include "App/FixCoordination/FixCoordinator.h"
#include "App/Shell/PlatformServices.h"
#include "Platform/ObservationToken.h"
#include "TazelKit/Engine/Fix/FixEngine.h"
#include "TazelKit/Support/Async/TaskHandle.h"
#include "TazelKit/Support/Subscription.h"

#include <QRectF>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace tazel {

class AboutDialog;
class AlwaysOnCoordinator;
class ActionBarPresenter;
class AppEditCeilings;
class ApplicationDirectory;
class AppPolicyStore;
class AutomaticEditEngine;
class AXTextProvider;
class ClaudeProvider;
class FixProvider;
class FixRequestScheduler;
class HotkeyController;
class HUDController;
class InstructionPanelController;
class OnboardingWindowController;
class PasteboardProvider;
class QuickFix;
class ServicesBusEndpoint;
class ServicesFix;
class ServicesProvider;
class SharedServices;
class SettingsStore;
class SettingsWindowController;
class StatusItemController;
class TextAccess;
class UndoStore;
class UpdaterController;
class WriteEngine;
class ZubAutomaticCoordinator;
class ZubRequestScheduler;

// The one composition root of the program: `launch` builds every service, store and controller
// over the platform bundle in a fixed order with fixed constants, wires them with closures that
// hold the root weakly, starts the 5 s Accessibility trust poll and applies the launch-at-login
// default. The root owns everything it builds, the services the whole program shares included
// (`shared()`, built first), so each test composes a fresh program; members are declared in
// building order and so are destroyed in reverse.
// Every timer runs on the bundle's clock. Main thread only.
class AppDelegate {
public:
    // The rollout defaults registered at launch (a stored value wins). A build without the
    // managed service registers the decision-service switches off: every gesture and menu item
    // takes the classic roads.
    static PlistValue::Dictionary registeredDefaults(bool offersManagedService);
    static constexpr double trustPollInterval = 5.0;
    static constexpr double instructionHoldDuration = 0.3;
    // The longest the end of the program waits for a write under way, and the teardown for a
    // cancelled fix, to end.
    static constexpr std::chrono::milliseconds drainLimit{5000};

    explicit AppDelegate(PlatformServices services);
    ~AppDelegate();
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    // The start-up sequence; once.
    void launch();
    // The answer to a quit: false holds back a quit that the idle update installer started while
    // the machine is no longer idle for 300 s or a restart is no longer allowed.
    bool shouldTerminate();
    // The user's quit, from the menu or a signal that asks the process to end: ends the program
    // unless `shouldTerminate` holds it back.
    void quit();

    // Whether an idle update may restart the program now: no manual edit, Services fix, recent
    // undo entry, open menu or visible window of the program.
    bool canRestartWhenIdle() const;
    // Whether this build has the managed service (and the decision service on it): the bundle
    // gives its address. Without it nothing is ever sent to either.
    bool offersManagedService() const { return !services_.managedServiceURL.isEmpty(); }
    // Whether the decision-service roads are taken: the experience switch is on and the managed
    // connection is the one in effect. An own key or the stub takes the classic roads.
    bool usesDecisionService() const;
    // Whether the hold and the status menu's fix items open the instruction panel: the panel
    // switch is on and the managed connection is the one in effect.
    bool usesInstructionPanel() const;
    // The hotkey's early intent: warms the connection in effect while not paused, on the classic
    // roads only.
    void warmUp();
    // The routes of the right-Ctrl gestures (double tap, Shift double tap, hold, third tap).
    void routeFix();
    void routeUndo();
    void routeHold();
    void routeShowModes();
    bool routeIsMenuVisible() const;
    void routeSelectMenuItem();

    // Which writer a manual edit belongs to, for the busy route.
    enum class ManualWriter { panel, fixCoordinator };
    // A manual edit starts or ends: the other writers are told.
    void manualActivityChanged(ManualWriter writer, bool busy);

    // One tick of the trust poll.
    void pollTrust();
    // The never-touch item and mode line for the front application.
    void refreshFrontAppStatus();

    SharedServices& shared() const { return *shared_; }
    SettingsStore& settings() const { return *settings_; }
    AppPolicyStore& policies() const { return *policies_; }
    UpdaterController& updater() const { return *updater_; }
    HUDController& hud() const { return *hud_; }
    UndoStore& undoStore() const { return *undoStore_; }
    ActivityLock& activity() { return activity_; }
    ServicesFix& servicesFix() const { return *servicesFix_; }
    ServicesProvider& servicesProvider() const { return *servicesProvider_; }
    StatusItemController& statusItem() const { return *statusItem_; }
    SettingsWindowController& settingsWindow() const { return *settingsWindow_; }
    HotkeyController& hotkey() const { return *hotkey_; }
    FixCoordinator& coordinator() const { return *coordinator_; }
    AlwaysOnCoordinator& alwaysOn() const { return *alwaysOn_; }
    ZubRequestScheduler& zubRequests() const { return *zubRequests_; }
    AutomaticEditEngine& intelligence() const { return *intelligence_; }
    ZubAutomaticCoordinator& automaticEdits() const { return *automatic_; }
    InstructionPanelController& instructionPanel() const { return *instructionPanel_; }
    QuickFix& quickFix() const { return *quickFix_; }
    OnboardingWindowController& onboarding() const { return *onboarding_; }
    ActionBarPresenter& actionBar() const { return *actionBar_; }
    const std::shared_ptr<FixProvider>& connection() const { return connection_; }
    bool usesStubProvider() const { return useStubProvider_; }
    bool wasTrusted() const { return wasTrusted_; }

private:
    void buildConnections();
    void buildTextAccess();
    void buildDecisionService();
    void buildServices();
    void buildSettingsWindow();
    void buildOnboarding();
    void buildActionBar();
    void wireCoordinator();
    void buildStatusItem();
    void buildHotkey();
    void subscribe();
    // Every settings change: the open instruction panel is dismissed, then the caches go.
    void settingsWillChange();
    // Empties the fix requests' cache, then the decision service's, cancelling their requests.
    void invalidateCaches();
    void runFirstLaunchChecks();
    void showAbout();
    void routeMenuFix(FixCoordinator::Trigger trigger);
    void routeMenuUndo();
    void showActionBar(std::optional<QRectF> anchor, bool wholeField);
    void openConnectionSettings();
    // Whether the managed connection is the one in effect (not the stub, not another choice).
    bool managedInEffect() const;
    // Whether the focused field's text (its selection, else its value) holds an inline command.
    bool focusedInlineCommand() const;

    PlatformServices services_;
    std::shared_ptr<AppDelegate*> self_;
    bool launched_ = false;
    bool useStubProvider_ = false;
    bool wasTrusted_ = false;

    std::unique_ptr<SharedServices> shared_;
    std::unique_ptr<SettingsStore> settings_;
    std::unique_ptr<AppPolicyStore> policies_;
    std::unique_ptr<UpdaterController> updater_;
    std::shared_ptr<ClaudeProvider> claude_;
    std::shared_ptr<FixProvider> connection_;
    // The one write engine: every writer into other applications' fields shares it.
    std::unique_ptr<WriteEngine> writeEngine_;
    std::unique_ptr<AXTextProvider> axProvider_;
    std::unique_ptr<PasteboardProvider> pasteboardProvider_;
    std::unique_ptr<TextAccess> textAccess_;
    std::unique_ptr<HUDController> hud_;
    std::optional<FixEngine> engine_;
    std::shared_ptr<FixRequestScheduler> requests_;
    std::unique_ptr<UndoStore> undoStore_;
    ActivityLock activity_;
    std::unique_ptr<FixCoordinator> coordinator_;
    // Always-on checking: after the fix coordinator, over the same scheduler, HUD, undo store and
    // activity lock.
    std::unique_ptr<AlwaysOnCoordinator> alwaysOn_;
    std::shared_ptr<ZubRequestScheduler> zubRequests_;
    std::unique_ptr<AppEditCeilings> ceilings_;
    std::shared_ptr<AutomaticEditEngine> intelligence_;
    std::unique_ptr<ZubAutomaticCoordinator> automatic_;
    std::unique_ptr<InstructionPanelController> instructionPanel_;
    std::unique_ptr<QuickFix> quickFix_;
    std::shared_ptr<const ApplicationDirectory> applications_;
    std::unique_ptr<SettingsWindowController> settingsWindow_;
    std::unique_ptr<OnboardingWindowController> onboarding_;
    std::unique_ptr<ActionBarPresenter> actionBar_;
    std::unique_ptr<ServicesFix> servicesFix_;
    std::unique_ptr<ServicesProvider> servicesProvider_;
    std::unique_ptr<ServicesBusEndpoint> servicesEndpoint_;
    std::unique_ptr<StatusItemController> statusItem_;
    std::unique_ptr<AboutDialog> about_;
    std::unique_ptr<HotkeyController> hotkey_;

    std::vector<Subscription> subscriptions_;
    ObservationTokenPtr appModeObserver_;
    ScopedTask trustPoller_;
    ScopedTask launchAtLogin_;
    std::vector<ScopedTask> invalidations_;
};

} // namespace tazel
