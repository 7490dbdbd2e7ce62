#include "App/Shell/AppDelegate.h"
#include "App/Shell/DisplayLoss.h"
#include "App/Shell/QuitSignals.h"
#include "App/Shell/RealDesktopBackend.h"
#include "App/Shell/RunMode.h"
#include "App/Shell/SimulatedDesktopWindow.h"
#include "App/Shell/SingleInstance.h"
#include "App/Shell/SystemTrayStatusItemHost.h"
#include "Platform/Linux/KeyringPresence.h"
#include "Platform/Linux/X11Compositing.h"
#include "Platform/Simulated/SimulatedDesktop.h"
#include "Platform/Simulated/SimulatedGlobalShortcuts.h"
#include "Platform/XdgApplicationDirectory.h"
#include "TazelKit/Providers/BetaAccessStore.h"
#include "TazelKit/Settings/SettingsStore.h"
#include "TazelKit/Support/Async/Async.h"
#include "TazelKit/Support/Async/SystemClock.h"
#include "TazelKit/Support/Async/TaskShutdown.h"
#include "TazelKit/Support/Bundle.h"
#include "TazelKit/Support/InMemoryKeychainBackend.h"
#include "TazelKit/Support/Log.h"
#include "TazelKit/Support/QtHttpTransport.h"
#include "TazelKit/Support/QtKeychainBackend.h"
#include "TazelKit/Support/RememberingKeychainBackend.h"
#include "TazelKit/Zub/ZubExperience.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

using namespace tazel;

// The compositing manager of the display the overlays show on; none off X11 (Qt's offscreen
// platform draws every transparency).
std::shared_ptr<WindowCompositing> displayCompositing() {
    return QGuiApplication::platformName() == u"xcb" ? X11Compositing::open() : nullptr;
}

// The bundle of the program's services over a desktop; the rest is the same on every desktop.
PlatformServices servicesOver(Platform platform, GlobalShortcuts& shortcuts, UserDefaults& defaults,
                              std::shared_ptr<KeychainBackend> keychain, LoginItemService loginItem,
                              Clock& clock, StatusItemHost& tray, QApplication& application) {
    return PlatformServices{
        platform,
        shortcuts,
        defaults,
        std::move(keychain),
        std::move(loginItem),
        clock,
        std::make_shared<QtHttpTransport>(clock),
        BetaAccessStore::serviceURL(),
        OverlayEnvironment::system(clock, displayCompositing()),
        tray,
        QDBusConnection::sessionBus(),
        UpdateFramework::Configuration::ofBuild(),
        nullptr,
        UpdaterController::messageBoxAlert(),
        [&application] { application.quit(); },
        std::make_shared<XdgApplicationDirectory>(
            XdgApplicationDirectory::fromEnvironment(QProcessEnvironment::systemEnvironment())),
    };
}

// What the loss of the X server runs before the process ends: the program's threads stop and
// join, without the event loop (which would ask the broken connection again).
void stopThreadsWithoutMainLoop() {
    stopTasksWithoutMainLoop(AppDelegate::drainLimit);
}

// Ends the tasks still running while what they use exists, before the application and its
// logging go: a write under way into another application's field first ends whole, read back and
// with its undo entry, then the rest is cancelled.
int runUntilQuit(QApplication& application) {
    const int result = application.exec();
    finishTasksRunningToEnd(AppDelegate::drainLimit);
    shutdownTasks();
    return result;
}

// The program on the desktop it was started on: its defaults under the user's configuration
// folder, its key in the system keyring, its login item in the autostart folder.
int runOnRealDesktop(QApplication& application) {
    // The machine's clocks, first in and last out: everything below reads or schedules on them.
    SystemClock clock;
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "tazel: cannot create %s\n", qUtf8Printable(folder));
        return EXIT_FAILURE;
    }
    UserDefaults defaults(QDir(folder).filePath(QStringLiteral("defaults.plist")));
    QString problem;
    const auto backend = RealDesktopBackend::start(defaults, clock, problem);
    if (!backend) {
        std::fprintf(stderr, "tazel: %s\n", qUtf8Printable(problem));
        return EXIT_FAILURE;
    }
    // Should the X server go away, the program's threads end before the process does.
    const DisplayLoss displayLoss(stopThreadsWithoutMainLoop);
    SystemTrayStatusItemHost tray;
    // The keyring is asked only while one is on the session bus, and once per item.
    const auto keyring = std::make_shared<RememberingKeychainBackend>(
        std::make_shared<QtKeychainBackend>(std::chrono::seconds(60), [] {
            return KeyringPresence::isAvailable(QDBusConnection::sessionBus());
        }));
    AppDelegate program(servicesOver(backend->platform(), backend->shortcuts(), defaults, keyring,
                                     LoginItemService::system(), clock, tray, application));
    // A logout or Ctrl+C ends the program as its Quit does, up to the end of its tasks; a signal
    // after that, while its objects go, ends the process at once.
    const QuitSignals quitSignals([&program](int) { program.quit(); });
    program.launch();
    return runUntilQuit(application);
}

// The program on the simulated desktop: two demo applications in a window of their own, a
// defaults file and a Keychain that last for this run only, the stub connection until the user
// gives a key, and the decision-service roads off (their services are not run for this project).
int runOnSimulatedDesktop(QApplication& application) {
    SystemClock clock; // first in and last out, as on the real desktop
    QTemporaryDir home;
    UserDefaults defaults(home.filePath(QStringLiteral("defaults.plist")));
    defaults.set(ZubExperience::enabledKey, PlistValue(false));
    defaults.set(ZubExperience::panelKey, PlistValue(false));
    defaults.set(QStringLiteral("hasCompletedOnboarding"), PlistValue(true));
    const bool usesStub = qEnvironmentVariableIsEmpty("TAZEL_SIMULATED_OWN_KEY");
    defaults.set(QStringLiteral("useStubProvider"), PlistValue(usesStub));

    const DisplayLoss displayLoss(stopThreadsWithoutMainLoop);
    SimulatedDesktop desktop([&clock] { return clock.uptimeSeconds(); });
    desktop.addSelf();
    SimulatedGlobalShortcuts shortcuts(defaults);
    const auto keychain = std::make_shared<InMemoryKeychainBackend>();
    SystemTrayStatusItemHost tray;

    LoginItemService loginItem;
    loginItem.status = [] { return LoginItemService::Status::notRegistered; };
    loginItem.setEnabled = [](bool) {};
    loginItem.canRegisterDefault = [] { return false; };

    AppDelegate program(
        servicesOver(desktop.platform(), shortcuts, defaults, keychain, loginItem, clock, tray, application));
    SimulatedDesktopWindow window(
        desktop,
        [&program](const QString& key) {
            SettingsStore& settings = program.settings();
            spawn([&settings, key]() -> Task<void> {
                try {
                    co_await settings.saveAPIKey(key);
                } catch (const KeychainError& error) {
                    qCWarning(Log::app).noquote() << "Could not keep the key:" << error.errorDescription();
                    co_return;
                }
                settings.providerChoice.set(ProviderChoice::claude);
            });
        },
        usesStub);
    const QuitSignals quitSignals([&program](int) { program.quit(); });
    // The window is the simulated desktop: closing it ends the program as its menu's Quit does.
    window.onClosed = [&program] { program.quit(); };
    program.launch();
    window.show();
    if (!qEnvironmentVariableIsEmpty("TAZEL_SIMULATED_SMOKE")) {
        // One fix from the gesture to the written text, then the program ends with its outcome.
        window.smokeFix([&application](bool fixed) {
            std::fputs(fixed ? "smoke: fixed\n" : "smoke: nothing was fixed\n", stdout);
            application.exit(fixed ? EXIT_SUCCESS : EXIT_FAILURE);
        });
    }
    return runUntilQuit(application);
}

} // namespace

int main(int argc, char** argv) {
    QStringList arguments;
    for (int index = 1; index < argc; ++index) {
        arguments << QString::fromLocal8Bit(argv[index]);
    }
    const RunMode mode = runModeFor(arguments);
    switch (mode) {
    case RunMode::usage:
        std::fputs("usage: tazel [--simulated-desktop]\n", stderr);
        return 2;
    case RunMode::realDesktop:
        if (const auto problem = realDesktopProblem(QProcessEnvironment::systemEnvironment())) {
            std::fprintf(stderr, "tazel: %s\n", qUtf8Printable(*problem));
            return EXIT_FAILURE;
        }
        // Key monitoring, grabs and window placement are X11's: XWayland under Wayland.
        qputenv("QT_QPA_PLATFORM", "xcb");
        break;
    case RunMode::simulatedDesktop:
        // Without any display the window has nowhere to go but the offscreen platform.
        if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
            qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        break;
    }

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tazel"));
    QGuiApplication::setDesktopFileName(QString::fromLatin1(Bundle::identifier));
    QApplication::setQuitOnLastWindowClosed(false);

    QDBusConnection bus = QDBusConnection::sessionBus();
    QString problem;
    switch (SingleInstance::claim(bus, problem)) {
    case SingleInstance::Claim::owned:
        break;
    case SingleInstance::Claim::takenByAnother:
        qCWarning(Log::app).noquote() << "Not starting:" << problem;
        return EXIT_SUCCESS;
    case SingleInstance::Claim::noBus:
        // Nothing can tell a second start apart, and the Services entry stays off.
        qCWarning(Log::app).noquote() << "Starting without the session bus:" << problem;
        break;
    }
    return mode == RunMode::realDesktop ? runOnRealDesktop(application) : runOnSimulatedDesktop(application);
}
