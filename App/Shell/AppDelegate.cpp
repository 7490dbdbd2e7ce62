/*
 * Builds the program's object graph once, at launch, and joins its parts with callbacks. The
 * stages lean on each other: settings and connections come first, then text access, the fix engine
 * and the coordinators, then the windows, the tray item and the hotkey, which call into those.
 * Callbacks mostly reach the root through a weak handle to `self_` and do nothing once it is
 * emptied. From then on the code routes menu and gesture events, polls the accessibility trust,
 * and answers requests to quit. On destruction it empties the handle and waits for running tasks
 * before the members go.
 */
#include "App/Shell/AppDelegate.h"

#include "App/AlwaysOn/AlwaysOnCoordinator.h"
#include "App/FixCoordination/ActionBarPresenter.h"
#include "App/FixCoordination/FixCoordinator.h"
#include "App/InstructionPanel/InstructionPanelController.h"
#include "App/InstructionPanel/QuickFix.h"
#include "App/InstructionPanel/ZubAutomaticCoordinator.h"
#include "App/Onboarding/OnboardingWindowController.h"
#include "App/SettingsWindow/SettingsWindowController.h"
#include "App/Shell/AboutDialog.h"
#include "App/Shell/NeverTouchToggle.h"
#include "App/Shell/ProgramFixContext.h"
#include "App/Shell/ServicesBusEndpoint.h"
#include "App/Shell/ServicesFix.h"
#include "App/Shell/ServicesProvider.h"
#include "App/Shell/SharedServices.h"
#include "App/Shell/StatusItemController.h"
#include "App/Shell/UpdaterController.h"
#include "Platform/XdgApplicationDirectory.h"
#include "TazelKit/Engine/Fix/FixRequestScheduler.h"
#include "TazelKit/Engine/Fix/UndoStore.h"
#include "TazelKit/Engine/LocalTools/InlineAction.h"
#include "TazelKit/Hotkey/HotkeyController.h"
#include "TazelKit/Overlay/HUDController.h"
#include "TazelKit/Providers/BetaUsageStore.h"
#include "TazelKit/Providers/ClaudeProvider.h"
#include "TazelKit/Providers/LocalProvider.h"
#include "TazelKit/Providers/ManagedProvider.h"
#include "TazelKit/Providers/RoutingProvider.h"
#include "TazelKit/Providers/StubProvider.h"
#include "TazelKit/Providers/UsageTracker.h"
#include "TazelKit/Settings/SettingsStore.h"
#include "TazelKit/Settings/TazelSupport.h"
#include "TazelKit/Support/Async/Async.h"
#include "TazelKit/Support/Bundle.h"
#include "TazelKit/Support/Log.h"
#include "TazelKit/TextAccess/AXTextProvider.h"
#include "TazelKit/TextAccess/AccessibilityPermission.h"
#include "TazelKit/TextAccess/AppPolicyStore.h"
#include "TazelKit/TextAccess/FrontmostAppTracker.h"
#include "TazelKit/TextAccess/KeystrokeSender.h"
#include "TazelKit/TextAccess/PasteboardProvider.h"
#include "TazelKit/TextAccess/TextAccess.h"
#include "TazelKit/Zub/AppEditCeilings.h"
#include "TazelKit/Zub/AutomaticEditEngine.h"
#include "TazelKit/Zub/DecisionProvider.h"
#include "TazelKit/Zub/InstructionProvider.h"
#include "TazelKit/Zub/ManagedDecisionProvider.h"
#include "TazelKit/Zub/ZubExperience.h"
#include "TazelKit/Zub/ZubRequestScheduler.h"
#include "TazelKit/Zub/ZubTransport.h"

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QMetaObject>
#include <QWidget>

namespace tazel {

namespace {

// Passed to the fix coordinator as the program's own identifier; the onboarding's try carries the
// separate one below in its context.
const QString ownBundleID = QString::fromLatin1(Bundle::identifier);
const QString onboardingRequestBundleID = QStringLiteral("com.hethan.vossel.onboarding");

// Runs `work` on the main thread later, unless the root is gone by then.
void onMain(const std::weak_ptr<AppDelegate*>& weak, std::function<void(AppDelegate&)> work) {
    QMetaObject::invokeMethod(
        qApp,
        [weak, work = std::move(work)] {
            // The root is looked up when the queued call is delivered, not when it is posted, so a
            // root that goes in between is skipped. Both tests are needed: while the destructor
            // body runs, `self_` still exists and `lock` succeeds, but the pointer inside is
            // already null.
            if (const auto root = weak.lock(); root && *root) {
                work(**root);
            }
        },
        Qt::QueuedConnection);
}

// A callback that runs `action` on the root while it lives.
std::function<void()> onRoot(const std::weak_ptr<AppDelegate*>& weak,
                             std::function<void(AppDelegate&)> action) {
    // Unlike `onMain`, this runs the action at once, within the caller's own call. It fits only
    // callbacks without arguments and without a result; the others below write the same two tests
    // out.
    return [weak, action = std::move(action)] {
        if (const auto root = weak.lock(); root && *root) {
            action(**root);
        }
    };
}

// The onboarding's try: the engine itself, not the request scheduler, so that nothing cached
// answers it. The engine is a copy of the program's, kept in the frame while the fix runs.
Task<FixOutcome> tryItFix(FixEngine engine, FixContext context, QString text,
                          std::optional<InlineAction> action) {
    co_return co_await engine.fix(std::move(text), std::move(context), std::move(action));
}

} // namespace

// The first three values follow whether the managed service is offered; the last two are fixed.
// Without the service the three switches register as false, while `zubAutomaticLive` is still true
// and its ceiling still "typo".
PlistValue::Dictionary AppDelegate::registeredDefaults(bool offersManagedService) {
    return {
        {ZubExperience::enabledKey, PlistValue(offersManagedService)},
        {ZubExperience::panelKey, PlistValue(offersManagedService)},
        {QStringLiteral("enableZubAutomatic"), PlistValue(offersManagedService)},
        {QStringLiteral("zubAutomaticLive"), PlistValue(true)},
        {QStringLiteral("zubAutomaticLiveCeiling"), PlistValue(QStringLiteral("typo"))},
    };
}

// Does no more than keep the services and read the trust; the rest waits for `launch`. The trust
// read here is what `pollTrust` compares with, so a trust that was already there at the start is
// not reported as newly granted.
AppDelegate::AppDelegate(PlatformServices services)
    : services_(std::move(services))
    , self_(std::make_shared<AppDelegate*>(this))
    , wasTrusted_(AccessibilityPermission::isTrusted(services_.platform.accessibility)) {
}

// The pointer inside `self_` is cleared before anything else, because the draining below runs the
// event loop: callbacks and queued work delivered meanwhile find a null root and leave the
// half-ended object alone.
AppDelegate::~AppDelegate() {
    *self_ = nullptr;
    trustPoller_ = ScopedTask();
    // A cancelled fix or undo still runs to its end (a write under way ends first) and then touches
    // the coordinator, the HUD and the stores; a pick waiting for the field ends without starting
    // anything. Let them end before any of those goes. The bound only guards against a fault.
    const auto drain = [](const AnyTaskHandle& running) {
        // Cancelling only asks the task to end; the loop below is what waits for it. An empty
        // handle is not waited for.
        running.cancel();
        const QDeadlineTimer limit(drainLimit);
        while (running.isValid() && !running.isFinished() && !limit.hasExpired()) {
            // Events are processed here instead of blocking the thread, so that whatever the task
            // waits for on this thread can still arrive. Each slice is limited to 10 ms, after
            // which the task and the time limit are looked at again.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
    };
    // Null when the root goes without ever having been launched; the same holds for the panel
    // below.
    if (coordinator_) {
        // A copy of the list, so that a change to the coordinator's own list while events are
        // processed does not disturb the loops.
        const std::vector<AnyTaskHandle> tasks = coordinator_->tasks();
        for (const AnyTaskHandle& task : tasks) {
            // Cancel them all before waiting for the first, so that they wind down side by side.
            // The time limit starts anew for each task: with three that do not end, the wait is
            // about three times `drainLimit`.
            task.cancel();
        }
        for (const AnyTaskHandle& task : tasks) {
            drain(task);
        }
    }
    // So does the panel's request or write.
    if (instructionPanel_) {
        const TaskHandle<void> running = instructionPanel_->task();
        drain(running);
    }
    // The rest goes in reverse order of building, with the members.
}

// The order of the steps matters, since most constructors take references to what was built before
// them. A second call returns at once; building again would replace objects that others still
// refer to.
void AppDelegate::launch() {
    if (launched_) {
        return;
    }
    launched_ = true;
    UserDefaults& defaults = services_.defaults;
    // Registered before the settings store and the other readers of the defaults are built, so
    // that they find these values from their first read.
    defaults.registerDefaults(registeredDefaults(offersManagedService()));
    shared_ = std::make_unique<SharedServices>(services_);

    settings_ = std::make_unique<SettingsStore>(
        defaults, Keychain(QString::fromLatin1(Keychain::defaultService), services_.keychain),
        services_.loginItem, offersManagedService());
    policies_ = std::make_unique<AppPolicyStore>(defaults);
    updater_ = std::make_unique<UpdaterController>(
        services_.updateConfiguration,
        UpdaterController::Services{services_.platform.keyboard, services_.platform.workspace,
                                    services_.clock, services_.updateFramework, services_.updateAlert});

    // Needs `shared_` and `settings_`, and also sets `useStubProvider_`, which is read further
    // down and again by the onboarding.
    buildConnections();
    buildTextAccess();

    hud_ = std::make_unique<HUDController>(services_.overlays);
    if (settings_->showHUD.value()) {
        hud_->prepare();
    }
    // Only turning the setting off needs an action here: a HUD on the screen goes away at once.
    subscriptions_.push_back(settings_->showHUD.subscribe([this](const bool& show) {
        if (!show) {
            hud_->hide();
        }
    }));
    if (useStubProvider_) {
        qCInfo(Log::app) << "Stub provider active (useStubProvider)";
        hud_->showMessage(QStringLiteral("Tazel is using the stub provider"), QStringLiteral("testtube.2"),
                          std::nullopt, 3.0);
    }

    // Complete the engine here, with its spelling and its logging: the scheduler, the
    // coordinators, the Services route and the onboarding's copy are all made from it below.
    engine_.emplace(FixEngine(connection_, services_.clock, 10, 30, true)
                        .withSpelling(shared_->fixSpelling())
                        .withTextLogging(shared_->verboseLogging()));
    Clock& clock = services_.clock;
    // One scheduler serves both the fix coordinator and the always-on coordinator, so the two
    // share its requests and what it has cached.
    requests_ = std::make_shared<FixRequestScheduler>(*engine_, 60, 64, 256000,
                                                      [&clock] { return clock.uptimeSeconds(); });
    subscriptions_.push_back(settings_->objectWillChange().subscribe([this] { settingsWillChange(); }));
    // A change of the per-app policies drops the caches, so that no answer prepared under the
    // former policy is used.
    subscriptions_.push_back(policies_->objectWillChange().subscribe([this] { invalidateCaches(); }));
    undoStore_ = std::make_unique<UndoStore>(20, 600, [&clock] { return clock.wallNow(); });
    coordinator_ = std::make_unique<FixCoordinator>(
        FixCoordinator::Services{services_.platform, clock, *settings_, *textAccess_, *writeEngine_, *hud_,
                                 *undoStore_, activity_, ownBundleID},
        *engine_, requests_);
    alwaysOn_ = std::make_unique<AlwaysOnCoordinator>(
        AlwaysOnCoordinator::Services{services_.platform, clock, *settings_, *policies_, services_.defaults,
                                      *hud_, *undoStore_, activity_, *writeEngine_, services_.overlays},
        *engine_, requests_);

    // The settings window must exist before `buildOnboarding`, which sets a callback on it, and
    // the action bar before `buildHotkey`, which does the same. The status item reads the updater,
    // built earlier. Keep this order when adding a step.
    buildDecisionService();
    buildSettingsWindow();
    buildOnboarding();
    buildActionBar();
    buildServices();
    buildStatusItem();
    // Once the root is gone the answer is no, so no restart is allowed on the word of an object
    // that has ended.
    updater_->canRestartWhenIdle = [weak = std::weak_ptr<AppDelegate*>(self_)] {
        const auto root = weak.lock();
        return root && *root && (*root)->canRestartWhenIdle();
    };
    wireCoordinator();
    buildHotkey();

    qCInfo(Log::app).noquote() << "Tazel launched. Hotkey:" << hotkey_->currentShortcutDescription();
    if (settings_->providerChoice.value() == ProviderChoice::managed) {
        connection_->warmUp();
    }
    // Comes after the build steps because the poll started here uses the status item, both
    // automatic coordinators and the hotkey without testing them for null.
    runFirstLaunchChecks();
    SettingsStore* settings = settings_.get();
    launchAtLogin_ = spawn([settings]() -> Task<void> { co_await settings->applyLaunchAtLoginDefault(); });
}

// Makes the one connection the fix engine talks to: the stub alone, or a router over Claude, the
// local tools and the managed service. The key, the Claude configuration and the choice of
// provider are handed over as functions that read the store when called, so a later change in the
// settings needs no new connection.
void AppDelegate::buildConnections() {
    UserDefaults& defaults = services_.defaults;
    const std::weak_ptr<AppDelegate*> weak = self_;
    const Keychain keychain = settings_->keychain();
    claude_ = std::make_shared<ClaudeProvider>(
        [keychain]() -> std::optional<QString> {
            try {
                return keychain.get(QString::fromLatin1(Keychain::apiKeyAccount));
            } catch (const KeychainError& error) {
                // Without a keyring no key can be stored: the connection has none, and the
                // settings say why where the key is entered.
                if (error.isKeyringMissing()) {
                    return std::nullopt;
                }
                // Other keyring errors go on to the caller, so that a failed read is not mistaken
                // for a key that was never entered.
                throw;
            }
        },
        [&defaults] { return SettingsStore::storedClaudeConfig(defaults); }, services_.transport,
        services_.clock);
    claude_->setOnUsage(
        [weak](const QString& model, bool fast, qint64 input, qint64 output, qint64 searches) {
            // The values are captured by copy: the model name arrives as a reference, and the
            // queued work runs after this callback has returned.
            onMain(weak, [=](AppDelegate& root) {
                root.shared_->usageTracker().record(model, fast, input, output, searches);
            });
        });
    // Read once per launch. A later change of this default has no effect until the next start,
    // since the connection is chosen from it just below.
    useStubProvider_ = defaults.boolForKey(QStringLiteral("useStubProvider"));

    auto managed = std::make_shared<ManagedProvider>(
        shared_->betaAccess(), services_.clock,
        [weak](const std::optional<BetaError>& error) {
            onMain(weak, [error](AppDelegate& root) { root.shared_->betaUsage().noteResult(error); });
        },
        ManagedProvider::storedWebSearch(defaults));

    if (useStubProvider_) {
        connection_ = std::make_shared<StubProvider>(services_.clock, 0.05);
    } else {
        // Whether the service is offered is fixed at this point and captured by value; the user's
        // choice is looked up on each call.
        const auto choice = [&defaults, managedService = offersManagedService()] {
            return SettingsStore::storedProviderChoice(defaults, managedService);
        };
        connection_ =
            std::make_shared<RoutingProvider>(claude_, std::make_shared<LocalProvider>(), managed, choice);
    }
}

void AppDelegate::buildTextAccess() {
    const Platform& platform = services_.platform;
    // The one write engine is also given to the fix, always-on, automatic and panel parts, so it
    // is built before any of them.
    writeEngine_ = std::make_unique<WriteEngine>(services_.defaults, services_.clock);
    axProvider_ = std::make_unique<AXTextProvider>(
        platform, std::make_shared<CGKeystrokeSender>(platform.keyboard), platform.pasteboard, *writeEngine_);
    pasteboardProvider_ = std::make_unique<PasteboardProvider>(
        platform, std::make_shared<CGKeystrokeSender>(platform.keyboard), services_.clock, 0.3, 0.15);
    textAccess_ = std::make_unique<TextAccess>(*axProvider_, *pasteboardProvider_, *policies_);
}

// Builds what depends on the decision service: the automatic edits, the instruction panel and the
// quick fix. They share one `AutomaticEditEngine`, and the decision and instruction transports
// share one request scheduler.
void AppDelegate::buildDecisionService() {
    const std::weak_ptr<AppDelegate*> weak = self_;
    zubRequests_ = ZubRequestScheduler::make(services_.clock);
    ceilings_ = std::make_unique<AppEditCeilings>(services_.defaults, services_.clock);
    // Without the service nothing could answer: the decisions fail at once, unsent.
    std::shared_ptr<DecisionProvider> decisions =
        offersManagedService() ? std::shared_ptr<DecisionProvider>(std::make_shared<ManagedDecisionProvider>(
                                     ZubTransport(shared_->betaAccess(), zubRequests_)))
                               : std::make_shared<UnavailableDecisionProvider>();
    intelligence_ = std::make_shared<AutomaticEditEngine>(std::move(decisions), *ceilings_, services_.clock,
                                                          shared_->spelling());
    automatic_ = std::make_unique<ZubAutomaticCoordinator>(
        ZubAutomaticCoordinator::Services{services_.platform, services_.clock, *settings_, *policies_,
                                          *undoStore_, activity_, services_.defaults, *writeEngine_},
        intelligence_);
    automatic_->hud = hud_.get();

    const UserDefaults& defaults = services_.defaults;
    // Asked again on each call, so a change of connection or a pause counts without rebuilding the
    // panel. All three conditions must hold: with the managed connection chosen and the panel
    // enabled, a paused program still gives false.
    const auto allowed = [weak, &defaults] {
        const auto root = weak.lock();
        if (!root || !*root) {
            return false;
        }
        const SettingsStore& settings = (*root)->settings();
        return settings.providerChoice.value() == ProviderChoice::managed && !settings.isPaused.value() &&
               ZubExperience::panelEnabled(defaults);
    };
    instructionPanel_ = std::make_unique<InstructionPanelController>(
        InstructionPanelController::Services{
            {services_.platform, *policies_, services_.defaults, *writeEngine_, services_.clock},
            *undoStore_,
            activity_,
            services_.overlays},
        std::make_shared<ManagedInstructionProvider>(ZubTransport(shared_->betaAccess(), zubRequests_)),
        allowed, intelligence_);
    instructionPanel_->hud = hud_.get();
    quickFix_ = std::make_unique<QuickFix>(*instructionPanel_, intelligence_, *undoStore_, services_.clock);
    // When the panel finds nothing, the gesture is not lost: it goes on as the coordinator's
    // ordinary default action, with no particular action chosen.
    instructionPanel_->onNothingFound = onRoot(weak, [](AppDelegate& root) {
        root.coordinator_->runFix(FixCoordinator::Trigger::defaultAction, std::nullopt);
    });
    // The busy state is reported together with the writer it belongs to, so that the panel
    // becoming idle can be told apart from a fix that is still running.
    instructionPanel_->onBusyChanged = [weak](bool busy) {
        if (const auto root = weak.lock(); root && *root) {
            (*root)->manualActivityChanged(ManualWriter::panel, busy);
        }
    };
}

void AppDelegate::buildOnboarding() {
    const FixEngine engine = *engine_;
    const SettingsStore* settings = settings_.get();
    const Platform& platform = services_.platform;
    onboarding_ = std::make_unique<OnboardingWindowController>(
        OnboardingWindowController::Services{*settings_, services_.defaults, services_.shortcuts,
                                             platform.accessibility, services_.clock,
                                             services_.overlays.preferences},
        [engine, settings, stub = useStubProvider_](QString text, std::optional<InlineAction> action) {
            // Built anew for each try, so it follows the settings as they are then. The engine, in
            // contrast, is the copy captured at launch.
            FixContext context = ProgramFixContext::make(onboardingRequestBundleID, *settings);
            // The local tools rewrite nothing: with them the try is a plain fix, as the double tap is.
            if (!stub && settings->providerChoice.value() == ProviderChoice::local) {
                // Only when the local tools would really answer. With the stub active the action
                // is kept even if the stored choice is local, because the stub takes the request.
                action.reset();
            }
            return tryItFix(engine, std::move(context), std::move(text), std::move(action));
        });
    const std::weak_ptr<AppDelegate*> weak = self_;
    // Both ways to replay, here and in the status menu, pass true; the calls made because setup is
    // needed pass false.
    settingsWindow_->replayOnboarding = onRoot(weak, [](AppDelegate& root) { root.onboarding_->show(true); });
    onboarding_->onOpenConnection = onRoot(weak, [](AppDelegate& root) { root.openConnectionSettings(); });
}

void AppDelegate::buildActionBar() {
    const Platform& platform = services_.platform;
    actionBar_ = std::make_unique<ActionBarPresenter>(*settings_, platform.keyboard, platform.workspace,
                                                      services_.overlays);
    const std::weak_ptr<AppDelegate*> weak = self_;
    // Set on the coordinator, which must therefore exist already. The bar itself is reached
    // through the root only when the coordinator asks for the menu.
    coordinator_->onShowActionMenu = [weak](std::optional<QRectF> anchor, bool wholeField) {
        if (const auto root = weak.lock(); root && *root) {
            (*root)->showActionBar(anchor, wholeField);
        }
    };
}

// The callbacks set here use the onboarding, the settings window and the status item without
// testing for null, so this step runs after all three are built.
void AppDelegate::wireCoordinator() {
    const std::weak_ptr<AppDelegate*> weak = self_;
    coordinator_->onBusyChanged = [weak](bool busy) {
        if (const auto root = weak.lock(); root && *root) {
            (*root)->manualActivityChanged(ManualWriter::fixCoordinator, busy);
        }
    };
    coordinator_->onNeedsOnboarding = onRoot(weak, [](AppDelegate& root) { root.onboarding_->show(false); });
    alwaysOn_->onCheckingChanged = [weak](bool checking) {
        if (const auto root = weak.lock(); root && *root) {
            (*root)->statusItem_->setChecking(checking);
        }
    };
    // Both coordinators were given the same undo store, so an undo asked for in the always-on part
    // can run through the fix coordinator.
    alwaysOn_->onUndo = onRoot(weak, [](AppDelegate& root) { root.coordinator_->runUndo(); });
    coordinator_->onNeedsAPIKey =
        onRoot(weak, [](AppDelegate& root) { root.settingsWindow_->show(SettingsTab::provider); });
}

// This route uses the fix engine directly, past the request scheduler. The provider's functions
// hold plain pointers to the route and the settings, so both must outlive it.
void AppDelegate::buildServices() {
    servicesFix_ = std::make_unique<ServicesFix>(*engine_, *hud_, *settings_);
    ServicesFix* route = servicesFix_.get();
    SettingsStore* settings = settings_.get();
    servicesProvider_ = std::make_unique<ServicesProvider>(ServicesProvider::Services{
        .fix = [route](QString text) { return route->fix(std::move(text)); },
        .isPaused = [settings] { return settings->isPaused.value(); },
        .logsText = shared_->verboseLogging(),
        .clock = services_.clock,
    });
    // Without a session bus the provider is still built, but no endpoint is made for it.
    if (services_.sessionBus.isConnected()) {
        servicesEndpoint_ = std::make_unique<ServicesBusEndpoint>(*servicesProvider_, services_.sessionBus);
    }
}

// The directory is kept in `applications_` because the window's services are given a reference to
// it; a local fallback would end with this function.
void AppDelegate::buildSettingsWindow() {
    // Without a directory of installed applications the Apps pane lists what runs and what is set.
    applications_ = services_.applications
                        ? services_.applications
                        : std::make_shared<const XdgApplicationDirectory>(QStringList(), QString());
    const Platform& platform = services_.platform;
    settingsWindow_ = std::make_unique<SettingsWindowController>(SettingsServices{
        *settings_,
        *policies_,
        services_.defaults,
        services_.shortcuts,
        platform.workspace,
        *applications_,
        platform.accessibility,
        shared_->betaUsage(),
        services_.overlays.preferences,
        SettingsWindowController::anthropicKeyValidator(services_.transport, services_.clock),
        [&workspace = platform.workspace](const QUrl& url) { return workspace.openURL(url); },
    });
}

void AppDelegate::buildStatusItem() {
    statusItem_ = std::make_unique<StatusItemController>(
        StatusItemController::Services{services_.statusItemHost, services_.defaults,
                                       services_.platform.accessibility, services_.platform.workspace});
    StatusItemController& item = *statusItem_;
    const std::weak_ptr<AppDelegate*> weak = self_;
    // Takes a plain function pointer, so only lambdas without captures fit: an action gets the
    // root as its argument and cannot hold on to it by accident.
    const auto route = [weak](void (*action)(AppDelegate&)) { return onRoot(weak, action); };
    // The refresh is queued, not run inside the notification, so it reads the settings after the
    // call that changes them has returned. The next two sources of change do the same.
    subscriptions_.push_back(settings_->writingModes.selectionPublisher().subscribe(
        [weak](const auto&) { onMain(weak, [](AppDelegate& root) { root.refreshFrontAppStatus(); }); }));
    subscriptions_.push_back(settings_->providerChoice.subscribe(
        [weak](const auto&) { onMain(weak, [](AppDelegate& root) { root.refreshFrontAppStatus(); }); }));
    appModeObserver_ = services_.platform.workspace.observeActivation(
        [weak](const AppRef&) { onMain(weak, [](AppDelegate& root) { root.refreshFrontAppStatus(); }); });
    // The queued refreshes come only once the event loop runs; this one sets the state before the
    // first `render` below.
    refreshFrontAppStatus();

    item.onRunDefault =
        route([](AppDelegate& root) { root.routeMenuFix(FixCoordinator::Trigger::defaultAction); });
    item.onAllActions =
        route([](AppDelegate& root) { root.routeMenuFix(FixCoordinator::Trigger::actionMenu); });
    item.onFixNow = route([](AppDelegate& root) { root.routeMenuFix(FixCoordinator::Trigger::fixNow); });
    item.onUndo = route([](AppDelegate& root) { root.routeMenuUndo(); });
    item.onToggleApp = route([](AppDelegate& root) {
        NeverTouchToggle::toggle(root.coordinator_->frontmost().targetApp(), *root.policies_,
                                 *root.statusItem_);
    });
    // Only flips the setting. The subscription below updates the icon and the menu text, so a
    // pause made elsewhere shows in the same way.
    item.onTogglePause =
        route([](AppDelegate& root) { root.settings_->isPaused.set(!root.settings_->isPaused.value()); });
    subscriptions_.push_back(settings_->isPaused.subscribe([this](const bool& paused) {
        statusItem_->setPaused(paused);
        statusItem_->pauseMenuItem().setText(paused ? QStringLiteral("Resume Tazel")
                                                    : QStringLiteral("Pause Tazel"));
    }));
    item.onReplayOnboarding = route([](AppDelegate& root) { root.onboarding_->show(true); });
    item.onOpenAbout = route([](AppDelegate& root) { root.showAbout(); });
    item.onOpenSettings = route([](AppDelegate& root) { root.settingsWindow_->show(); });
    item.onOpenHelp = route([](AppDelegate& root) { root.settingsWindow_->showHelp(); });
    // Without an update framework the item is given no callback for checking.
    if (updater_->hasFramework()) {
        item.setOnCheckForUpdates(route([](AppDelegate& root) { root.updater_->checkForUpdates(); }));
    }
    item.onQuit = route([](AppDelegate& root) { root.quit(); });
    item.render();
}

void AppDelegate::buildHotkey() {
    const Platform& platform = services_.platform;
    hotkey_ = std::make_unique<HotkeyController>(*settings_, platform.keyboard, platform.workspace,
                                                 services_.shortcuts, services_.defaults, services_.clock);
    // Decided once, at launch: with the panel enabled the hold lasts `instructionHoldDuration`,
    // otherwise the controller keeps its own duration. Changing the switch later does not alter it
    // here.
    if (ZubExperience::panelEnabled(services_.defaults)) {
        hotkey_->setMenuHoldDuration(instructionHoldDuration);
    }
    const std::weak_ptr<AppDelegate*> weak = self_;
    const auto route = [weak](void (AppDelegate::*action)()) {
        return onRoot(weak, [action](AppDelegate& root) { (root.*action)(); });
    };
    hotkey_->onEarlyIntent = route(&AppDelegate::warmUp);
    hotkey_->onFix = route(&AppDelegate::routeFix);
    // Key input in the action bar cancels a gesture the hotkey has begun, so that typing there is
    // not also read as part of one.
    actionBar_->bar().onKeyInput =
        onRoot(weak, [](AppDelegate& root) { root.hotkey_->cancelPendingGesture(); });
    hotkey_->isMenuVisible = [weak] {
        const auto root = weak.lock();
        return root && *root && (*root)->routeIsMenuVisible();
    };
    hotkey_->onSelectMenuItem = route(&AppDelegate::routeSelectMenuItem);
    hotkey_->onShowModes = route(&AppDelegate::routeShowModes);
    hotkey_->onShowMenu = route(&AppDelegate::routeHold);
    hotkey_->onUndo = route(&AppDelegate::routeUndo);
}

// This changes the user's choice of connection as well as opening the tab. The choice is set
// first, so the tab opens with Claude already selected, and the subscribers to the choice hear of
// it too.
void AppDelegate::openConnectionSettings() {
    settings_->providerChoice.set(ProviderChoice::claude);
    settingsWindow_->show(SettingsTab::provider);
}

// Onboarding opens if either the trust or its completion is missing. A user who finished it but
// has no trust now sees it again, with a line in the log; with both present no window opens. The
// trust poll starts in every case, since trust can come or go later.
void AppDelegate::runFirstLaunchChecks() {
    const bool trusted = AccessibilityPermission::isTrusted(services_.platform.accessibility);
    const bool completed = settings_->hasCompletedOnboarding.value();
    if (!trusted || !completed) {
        if (completed) {
            qCInfo(Log::app) << "Accessibility trust missing after onboarding; likely a re-signed build. "
                                "Re-running onboarding.";
        }
        onboarding_->show(false);
    }
    const std::weak_ptr<AppDelegate*> weak = self_;
    Clock& clock = services_.clock;
    trustPoller_ = spawn([weak, &clock]() -> Task<void> {
        while (true) {
            // Waits before the first poll, so nothing is polled during the launch itself. The
            // handle is locked only after the sleep and let go at the end of each round, so the
            // poll does not keep it alive while waiting.
            co_await sleepFor(clock, durationFromSeconds(trustPollInterval));
            const auto root = weak.lock();
            if (!root || !*root) {
                co_return;
            }
            (*root)->pollTrust();
        }
    });
}

// Two separate comparisons: the status item is brought in line with the trust, and the listeners
// are restarted only when the trust has changed. A start without trust needs the first alone:
// `wasTrusted_` is already false, yet the menu item must appear.
void AppDelegate::pollTrust() {
    const bool trusted = AccessibilityPermission::isTrusted(services_.platform.accessibility);
    // Equal values mean the item is out of date, since it should need permission exactly when
    // there is no trust. For example, trust just granted gives true on both sides, and the item is
    // then hidden.
    if (statusItem_->needsPermission() == trusted) {
        statusItem_->permissionMenuItem().setVisible(!trusted);
        statusItem_->setNeedsPermission(!trusted);
    }
    if (trusted != wasTrusted_) {
        wasTrusted_ = trusted;
        qCInfo(Log::app) << "Accessibility trust" << (trusted ? "granted" : "revoked");
        // Either setting is enough to enable it. This runs on a loss of trust as well as on a
        // grant, so that the parts can adjust both ways.
        alwaysOn_->setEnabled(settings_->alwaysOn.value() || settings_->prepareShortcut.value());
        automatic_->refresh();
        hotkey_->refreshMonitoring();
    }
}

// Returns false only for a quit that the idle update asked for, when the conditions for a restart
// no longer hold, such as the user being back at work. Any other quit is allowed.
bool AppDelegate::shouldTerminate() {
    if (updater_ && updater_->hasFramework()) {
        IdleUpdateInstaller& installer = updater_->idleInstaller();
        if (installer.installationRequested() && !installer.restartConditionsHold()) {
            qCInfo(Log::app) << "Quit for the idle update held back: the computer is in use";
            // The request is dropped along with the refusal; otherwise the next quit, perhaps the
            // user's own, would be taken for the update's and could be held back too.
            installer.clearInstallationRequest();
            return false;
        }
    }
    trustPoller_ = ScopedTask();
    return true;
}

void AppDelegate::quit() {
    // Still answered by `shouldTerminate`, which stops the trust poll.
    if (shouldTerminate() && services_.terminate) {
        services_.terminate();
    }
}

// The dialog is made on first use and then kept: closing only hides it, since it does not delete
// itself on close and `about_` owns it.
void AppDelegate::showAbout() {
    if (!about_) {
        about_ = std::make_unique<AboutDialog>();
    }
    about_->show();
    // Showing a dialog that is already open changes nothing, so it is also raised and activated to
    // bring it out from behind other windows.
    about_->raise();
    about_->activateWindow();
}

} // namespace tazel
