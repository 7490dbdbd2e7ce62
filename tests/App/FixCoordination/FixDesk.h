#pragma once

#include "App/FixCoordination/ActionBarPresenter.h"
#include "App/FixCoordination/ActivityLock.h"
#include "App/FixCoordination/FixCoordinator.h"
#include "Platform/Simulated/SimulatedDesktop.h"
#include "TazelKit/Engine/Fix/FixEngine.h"
#include "TazelKit/Engine/Fix/UndoStore.h"
#include "TazelKit/Overlay/ClockOverlayScheduler.h"
#include "TazelKit/Overlay/HUDController.h"
#include "TazelKit/Settings/SettingsStore.h"
#include "TazelKit/Support/Async/Async.h"
#include "TazelKit/Support/Async/VirtualClock.h"
#include "TazelKit/Support/InMemoryKeychainBackend.h"
#include "TazelKit/TextAccess/AppPolicyStore.h"
#include "TazelKit/TextAccess/KeystrokeSender.h"
#include "TazelKit/TextAccess/PasteboardProvider.h"
#include "TazelKit/TextAccess/TextAccess.h"
#include "tests/Common/AsyncTesting.h"
#include "tests/Common/FakeDisplayPreferences.h"
#include "tests/Common/FakeFixProvider.h"
#include "tests/Common/QtPrinters.h"
#include "tests/Common/TemporaryDefaults.h"

#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace tazel::test {

// The shell's stand-in for the fix coordination: one virtual clock for the task layer, the
// simulated desktop and the overlays; settings over temporary defaults; one application
// ("com.apple.TextEdit", "TextEdit") with a focused field laid out on screen; the coordinator over
// a scripted AI connection. The callbacks are recorded.
//
//     FixDesk desk(u"I has a apple"_s);
//     desk.provider->script(Step::reply(u"I have an apple"_s));
//     desk.trigger(FixCoordinator::Trigger::fixNow);     // runs the fix to its end
//     EXPECT_EQ(desk.field->text(), u"I have an apple"_s);
//     EXPECT_EQ(desk.lastMessage(), u"Fixed"_s);
// Window fades on the desk's clock: each ends after its time, and fades out are noted with the
// moment they began.
class ClockFader final : public WindowFader {
public:
    explicit ClockFader(Clock& clock) : clock_(clock), scheduler_(clock) {}

    void fade(QWidget& window, double opacity, double seconds, std::function<void()> completion) override {
        if (opacity == 0) {
            fadeOutTimes.push_back(clock_.uptimeSeconds());
        }
        QPointer<QWidget> target(&window);
        pending_.push_back(scheduler_.after(seconds, [target, opacity, completion = std::move(completion)] {
            if (target) {
                target->setWindowOpacity(opacity);
            }
            if (completion) {
                completion();
            }
        }));
    }

    std::vector<double> fadeOutTimes;

private:
    Clock& clock_;
    ClockOverlayScheduler scheduler_;
    std::vector<std::unique_ptr<OverlayScheduler::Pending>> pending_;
};

struct FixDesk {
    static inline const QString appID = QStringLiteral("com.apple.TextEdit");

    VirtualClock clock;
    SimulatedDesktop desktop{[this] { return clock.uptimeSeconds(); }};
    SimulatedAppPtr self = desktop.addSelf();
    SimulatedAppPtr app;
    std::shared_ptr<SimulatedTextElement> field;

    TemporaryDefaults defaults;
    SettingsStore settings{
        defaults.defaults(),
        Keychain(QString::fromLatin1(Keychain::defaultService), std::make_shared<InMemoryKeychainBackend>()),
        loginItem()};
    AppPolicyStore policies{defaults.defaults()};

    std::shared_ptr<FakeDisplayPreferences> displayPreferences = std::make_shared<FakeDisplayPreferences>();
    std::shared_ptr<ClockFader> fader = std::make_shared<ClockFader>(clock);
    HUDController hud{overlayEnvironment()};

    std::shared_ptr<CGKeystrokeSender> keystrokes = std::make_shared<CGKeystrokeSender>(desktop.keyboard());
    WriteEngine writeEngine{defaults.defaults(), clock};
    AXTextProvider axProvider{desktop.platform(), keystrokes, desktop.pasteboard(), writeEngine};
    PasteboardProvider pasteboardProvider{desktop.platform(), keystrokes, clock, 0.3, 0.15};
    TextAccess textAccess{axProvider, pasteboardProvider, policies};
    UndoStore undoStore{20, 600, [this] { return clock.wallNow(); }};
    ActivityLock activity;

    std::shared_ptr<FakeFixProvider> provider = std::make_shared<FakeFixProvider>(clock);
    FixEngine engine = FixEngine(provider, clock, 10, 30, true)
                           .withSpelling(fakeSpelling({{QStringLiteral("wrold"), QStringLiteral("world")},
                                                       {QStringLiteral("teh"), QStringLiteral("the")}}));
    // The scheduler the program shares between the manual fix and always-on checking.
    std::shared_ptr<FixRequestScheduler> requests = std::make_shared<FixRequestScheduler>(
        engine, 60, 64, 256000, [this] { return clock.uptimeSeconds(); });
    FixCoordinator coordinator{FixCoordinator::Services{desktop.platform(), clock, settings, textAccess,
                                                        writeEngine, hud, undoStore, activity,
                                                        QStringLiteral("com.hethan.vossel")},
                               engine, requests};

    ActionBarPresenter presenter{settings, desktop.keyboard(), desktop.workspace(), overlayEnvironment()};

    // What the coordinator told the shell.
    std::vector<bool> busyChanges;
    int onboardingRequests = 0;
    int apiKeyRequests = 0;
    struct MenuRequest {
        std::optional<QRectF> anchor;
        bool wholeField;
    };
    std::vector<MenuRequest> menuRequests;
    // Every state the HUD went through.
    std::vector<HUDModel::State> hudStates;
    Subscription hudObserver;

    explicit FixDesk(const QString& text = {}) : app(desktop.addApp(appID, QStringLiteral("TextEdit"))) {
        // The settings' launch look-up of the key announces a settings change when it answers (on
        // a worker, at a moment of its own): it is over before the test begins.
        runUntilFinished(settings.apiKeyLookup());
        field = app->addFocusedTextField(text);
        field->setLayout(QPointF(100, 200), 7, 16);
        field->setSelection(TextRange{text.size(), 0});
        desktop.activate(app);
        desktop.deliverNotifications();
        coordinator.onBusyChanged = [this](bool busy) { busyChanges.push_back(busy); };
        coordinator.onNeedsOnboarding = [this] { ++onboardingRequests; };
        coordinator.onNeedsAPIKey = [this] { ++apiKeyRequests; };
        // As the shell does: the bar opens with the recent languages for the target application, and
        // a one-shot pick runs as a fix once the field is free.
        coordinator.onShowActionMenu = [this](std::optional<QRectF> anchor, bool whole) {
            menuRequests.push_back({anchor, whole});
            presenter.show(anchor, whole, settings.recentTranslationLanguages.value(),
                           coordinator.frontmost().targetApp(),
                           [this](ActionChoice choice) { coordinator.runWhenIdle(std::move(choice)); });
        };
        hudObserver =
            hud.model().state.subscribe([this](const HUDModel::State& state) { hudStates.push_back(state); });
        hudStates.clear();
    }
    ~FixDesk() {
        // Nothing of the coordinator may still run when the desk goes.
        coordinator.currentTask().cancel();
        drive([this] { return !coordinator.isRunning(); });
    }

    OverlayEnvironment overlayEnvironment() {
        return {displayPreferences,
                std::shared_ptr<const Screens>(std::shared_ptr<void>(), &desktop.screens()),
                std::make_shared<ClockOverlayScheduler>(clock), fader};
    }

    static LoginItemService loginItem() {
        LoginItemService service;
        service.status = [] { return LoginItemService::Status::notRegistered; };
        service.setEnabled = [](bool) {};
        service.canRegisterDefault = [] { return false; };
        return service;
    }

    // Runs main-loop work and moves virtual time from timer to timer until `done` holds; false when
    // `limit` of virtual time has passed first. An answer to a request takes no virtual time: while
    // a fix waits for its request, time moves only after the request's thread has had a long real
    // moment to answer (it then waits for a timer: a delayed answer or a time-out). Otherwise time
    // moves at most 100 ms at once after a short moment.
    static constexpr Duration maximumStep = std::chrono::milliseconds(100);
    // Tells whether some other part's request is under way (time then waits for it as for the fix's).
    std::function<bool()> otherRequests;

    bool drive(const std::function<bool()>& done, Duration limit = std::chrono::seconds(30)) {
        const Duration end = clock.uptime() + limit;
        while (true) {
            pumpMainLoop();
            if (done()) {
                return true;
            }
            if (clock.uptime() >= end) {
                return false;
            }
            const bool requesting = coordinator.isRequesting() || (otherRequests && otherRequests());
            const auto moment = requesting ? std::chrono::milliseconds(1000) : std::chrono::milliseconds(5);
            if (waitUntil([] { return MainExecutor::shared()->hasPending(); }, moment)) {
                continue;
            }
            const Duration left = end - clock.uptime();
            const Duration next = clock.untilNextTimer().value_or(left);
            clock.advance(std::min({next, left, requesting ? left : maximumStep}));
        }
    }
    // Runs until the coordinator is idle again.
    bool settle() {
        pumpMainLoop();
        return drive([this] { return !coordinator.isRunning(); });
    }

    void trigger(FixCoordinator::Trigger trigger, std::optional<ActionChoice> choice = std::nullopt) {
        coordinator.runFix(trigger, std::move(choice));
        settle();
    }
    void undo() {
        coordinator.runUndo();
        settle();
    }

    // The last message the HUD showed, or none.
    std::optional<HUDModel::State> lastMessage() const {
        for (auto it = hudStates.rbegin(); it != hudStates.rend(); ++it) {
            if (it->kind == HUDModel::State::Kind::message) {
                return *it;
            }
        }
        return std::nullopt;
    }
    bool showedWorking() const {
        return std::any_of(hudStates.begin(), hudStates.end(),
                           [](const auto& state) { return state.kind == HUDModel::State::Kind::working; });
    }
    // How long the message now shown stays up: moves the clock until the HUD starts to fade out.
    double messageSeconds() {
        const double start = clock.uptimeSeconds();
        const size_t fades = fader->fadeOutTimes.size();
        drive([this, fades] { return fader->fadeOutTimes.size() > fades; }, std::chrono::seconds(10));
        return fader->fadeOutTimes.size() > fades ? fader->fadeOutTimes.back() - start : -1;
    }
};

} // namespace tazel::test
