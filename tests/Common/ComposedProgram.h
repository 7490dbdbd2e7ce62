#pragma once

#include "App/Shell/AppDelegate.h"
#include "Platform/Simulated/SimulatedApplicationDirectory.h"
#include "Platform/Simulated/SimulatedDesktop.h"
#include "Platform/Simulated/SimulatedGlobalShortcuts.h"
#include "TazelKit/Overlay/ClockOverlayScheduler.h"
#include "TazelKit/Settings/SettingsStore.h"
#include "TazelKit/Support/Async/VirtualClock.h"
#include "TazelKit/Support/InMemoryKeychainBackend.h"
#include "tests/Common/AsyncTesting.h"
#include "tests/Common/FakeHttpTransport.h"
#include "tests/Common/InertLoginItem.h"
#include "tests/Common/OverlayFakes.h"
#include "tests/Common/RecordingStatusItemHost.h"
#include "tests/Common/SimulatedUpdateFramework.h"
#include "tests/Common/TemporaryDefaults.h"

#include <memory>

namespace tazel::test {

// Fades that end at once: the composed program's overlays reach their end states as soon as the
// clock says so.
class ImmediateFader final : public WindowFader {
public:
    void fade(QWidget& window, double opacity, double, std::function<void()> completion) override {
        window.setWindowOpacity(opacity);
        if (completion) {
            completion();
        }
    }
};

// The whole program composed on the simulated desktop: one virtual clock for every timer, its own
// defaults file, an in-memory Keychain, a recording status item, a scripted HTTP transport and a
// simulated update framework (with a complete configuration). It starts as a returning user's
// program (trusted, onboarding completed): a first-run test removes "hasCompletedOnboarding".
// Set things up, then `launch()`.
struct ComposedProgram {
    VirtualClock clock{Duration(0)};
    SimulatedDesktop desktop{[this] { return clock.uptimeSeconds(); }};
    TemporaryDefaults defaults;
    SimulatedGlobalShortcuts shortcuts{defaults.defaults()};
    std::shared_ptr<InMemoryKeychainBackend> keychain = std::make_shared<InMemoryKeychainBackend>();
    std::shared_ptr<FakeHttpTransport> http = std::make_shared<FakeHttpTransport>();
    FakeOverlayDesktop overlay;
    RecordingStatusItemHost statusItemHost;
    SimulatedUpdateFramework* updateFramework = nullptr;
    int terminations = 0;
    int updateAlerts = 0;
    std::shared_ptr<SimulatedApplicationDirectory> applications =
        std::make_shared<SimulatedApplicationDirectory>();
    // The managed service's address: a build with the service. Clear it before `launch()` for a
    // build without one.
    QUrl managedServiceURL{QStringLiteral("https://managed.example/")};
    std::unique_ptr<AppDelegate> program;

    ComposedProgram() {
        desktop.addSelf();
        defaults->set(QStringLiteral("hasCompletedOnboarding"), PlistValue(true));
    }

    PlatformServices services() {
        return PlatformServices{
            desktop.platform(),
            shortcuts,
            defaults.defaults(),
            keychain,
            inertLoginItem(),
            clock,
            http,
            managedServiceURL,
            OverlayEnvironment{overlay.preferences, overlay.screens,
                               std::make_shared<ClockOverlayScheduler>(clock),
                               std::make_shared<ImmediateFader>()},
            statusItemHost,
            QDBusConnection(QString()),
            UpdateFramework::Configuration{QStringLiteral("https://updates.example/feed.xml"),
                                           QStringLiteral("c2lnbmluZyBrZXk=")},
            [this](const UpdateFramework::Configuration&, UpdateFramework::Delegate&) {
                auto made = std::make_unique<SimulatedUpdateFramework>();
                updateFramework = made.get();
                return std::unique_ptr<UpdateFramework>(std::move(made));
            },
            [this](std::function<void()>) { ++updateAlerts; },
            [this] { ++terminations; },
            applications,
        };
    }

    AppDelegate& launch() {
        program = std::make_unique<AppDelegate>(services());
        program->launch();
        // The event loop's first turn after launch starts the program's timers.
        pumpMainLoop();
        // The launch-at-login default is applied off the main thread at launch; its settings
        // change empties the request caches and cancels what they run. Let it end first, so that
        // a test's first fix is not cut off by it.
        pumpUntil([this] { return !program->settings().isUpdatingLoginItem().value(); });
        pumpMainLoop();
        return *program;
    }
};

} // namespace tazel::test
