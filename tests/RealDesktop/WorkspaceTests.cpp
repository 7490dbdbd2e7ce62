/*
 * Checks the workspace, the screens and the accessibility switch against running GTK and Qt
 * windows, an X server and a D-Bus session. The tests cause a change by one road, such as
 * activating an application, writing an X property or sending a bus signal, and then look for its
 * effect through the objects under test. Such effects arrive asynchronously, so most expectations
 * poll inside pumpUntil, and a check made without it demands the answer at once. Observer
 * callbacks write into locals declared before their tokens, so the tokens are destroyed first and
 * no callback outlives what it writes to.
 */
#include "tests/Common/AsyncTesting.h"
#include "tests/RealDesktop/RealDesktop.h"
#include "tests/RealDesktop/Session/XTestTyping.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace tazel::test {

namespace {

// Polls because a window that has just started may not be listed yet. The result of pumpUntil is
// dropped: a null return already tells that the process never appeared, and callers assert on it.
AppRef runningApplication(Workspace& workspace, qint32 pid) {
    AppRef found;
    pumpUntil([&] {
        found = workspace.runningApplication(pid);
        return found != nullptr;
    });
    return found;
}

TEST_F(RealDesktopTest, FrontmostApplicationAndItsIdentifierFollowActivation) {
    struct Case {
        TestApplication* window;
        const char* identifier;
        const char* name;
    };
    // The GTK window is found by its entry's StartupWMClass, the Qt one by the entry named after
    // its WM_CLASS.
    Case qt{desktop->qt.get(), "tazel-qt-fields", "Qt Fields"};
    Case gtk{desktop->gtk.get(), "org.tazel.GtkFields", "GTK Fields"};
    // Activating the application already in front announces nothing: start with the other one.
    if (desktop->workspace->frontmostProcess() == qt.window->pid()) {
        // With the Qt window in front the order becomes GTK, Qt, GTK; otherwise it stays Qt, GTK,
        // Qt.
        std::swap(qt, gtk);
    }
    // The first application comes twice, so that going back to one activated before is covered,
    // and no step activates the application that the step before it left in front.
    const std::vector<Case> cases{qt, gtk, qt};
    std::vector<qint32> activated;
    const auto token = desktop->workspace->observeActivation(
        [&](const AppRef& app) { activated.push_back(app->processIdentifier()); });

    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.identifier);
        const qint32 pid = entry.window->pid();
        const AppRef app = runningApplication(*desktop->workspace, pid);
        ASSERT_TRUE(app);
        // The third round has the same pid as the first: without clearing, its old announcement
        // would satisfy the wait below at once.
        activated.clear();

        ASSERT_TRUE(app->activate());

        ASSERT_TRUE(pumpUntil([&] { return std::count(activated.begin(), activated.end(), pid) > 0; }));
        // The window manager may pass the focus on more than once on its way there.
        AppRef frontmost;
        // The announcement and the query are waited for separately, and the application found last
        // is kept for the checks that follow.
        ASSERT_TRUE(pumpUntil([&] {
            frontmost = desktop->workspace->frontmostApplication();
            return frontmost && frontmost->processIdentifier() == pid;
        }));
        EXPECT_EQ(frontmost->processIdentifier(), pid);
        EXPECT_EQ(frontmost->bundleIdentifier(), QString::fromLatin1(entry.identifier));
        EXPECT_EQ(frontmost->localizedName(), QString::fromLatin1(entry.name));
        EXPECT_FALSE(frontmost->isTerminated());
        // The system-wide element follows the frontmost application.
        EXPECT_TRUE(pumpUntil([&] {
            // The element is looked at only after a successful read; a failed one counts as "not
            // yet" and is tried again.
            const auto focusedApp = desktop->accessibility->systemWideElement()->copyAttributeValue(
                QStringLiteral("AXFocusedApplication"));
            return focusedApp.ok() && focusedApp.value.element()->pid().value == pid;
        }));
    }
}

// Sets the root window's _NET_ACTIVE_WINDOW to None, as a window manager does while it hands the
// focus from one window to the next.
bool clearActiveWindow() {
    // A connection of its own, so the change reaches the workspace as one made by another client.
    // xcb_connect returns an object even on failure, and that too must be disconnected, hence the
    // owner before the error check.
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(c, &xcb_disconnect);
    if (xcb_connection_has_error(c) != 0) {
        return false;
    }
    const char name[] = "_NET_ACTIVE_WINDOW";
    // The length leaves out the terminating zero: 18 characters. The 0 before it has the server
    // create the atom if it does not exist yet.
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr), &std::free);
    if (!atom) {
        return false;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const quint32 none = XCB_WINDOW_NONE;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, atom->atom, XCB_ATOM_WINDOW, 32, 1, &none);
    // A round trip: the server handles one connection's requests in order, so once this reply is
    // here the property has been changed. Waiting for it also sends the buffered requests, before
    // the connection closes on return. A null reply is fine for free.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    return true;
}

TEST_F(RealDesktopTest, WhileNoWindowIsActiveTheLastActiveApplicationStaysFrontmost) {
    const qint32 pid = desktop->gtk->pid();
    ASSERT_TRUE(desktop->gtk->present());
    ASSERT_TRUE(pumpUntil([&] { return desktop->workspace->frontmostProcess() == pid; }));
    std::vector<qint32> activated;
    const auto token = desktop->workspace->observeActivation(
        [&](const AppRef& app) { activated.push_back(app->processIdentifier()); });

    ASSERT_TRUE(clearActiveWindow());

    // Asked before the main loop runs again, so the answer must already hold while the property
    // says None. The pumping further down then gives late notices a chance to arrive.
    EXPECT_EQ(desktop->workspace->frontmostProcess(), pid);
    const AppRef frontmost = desktop->workspace->frontmostApplication();
    ASSERT_TRUE(frontmost);
    EXPECT_EQ(frontmost->processIdentifier(), pid);
    pumpMainLoop();
    // Equal counts mean that no other pid was announced: {pid, pid} gives 2 and 2, {pid, other}
    // gives 1 and 2. No announcement at all passes as well, 0 and 0.
    EXPECT_EQ(std::count(activated.begin(), activated.end(), pid), std::ssize(activated));
}

TEST_F(RealDesktopTest, RunningApplicationsListEveryWindowedProcessOnce) {
    const std::vector<AppRef> apps = desktop->workspace->runningApplications();
    for (const qint32 pid : {desktop->gtk->pid(), desktop->qt->pid()}) {
        // Exactly one: 0 would be a missing process, 2 a process listed once for each of its
        // windows or sources.
        EXPECT_EQ(std::count_if(apps.begin(), apps.end(),
                                [&](const AppRef& app) { return app->processIdentifier() == pid; }),
                  1);
    }
    EXPECT_EQ(desktop->workspace->currentProcessId(),
              static_cast<qint32>(QCoreApplication::applicationPid()));
}

TEST_F(RealDesktopTest, LaunchAndTerminationAreAnnouncedAndAQuitApplicationSaysSo) {
    std::vector<qint32> launched;
    std::vector<qint32> terminated;
    const auto launchToken = desktop->workspace->observeLaunch(
        [&](const AppRef& app) { launched.push_back(app->processIdentifier()); });
    const auto terminationToken = desktop->workspace->observeTermination(
        [&](const AppRef& app) { terminated.push_back(app->processIdentifier()); });

    // Started only after both observers are in place, so that its launch cannot be missed.
    auto window = desktop->startGtkWindow();
    ASSERT_TRUE(window);
    const qint32 pid = window->pid();
    EXPECT_TRUE(pumpUntil([&] { return std::count(launched.begin(), launched.end(), pid) == 1; }));
    const AppRef app = runningApplication(*desktop->workspace, pid);
    ASSERT_TRUE(app);
    EXPECT_FALSE(app->isTerminated());

    window.reset();

    // No pumping since the window was destroyed: the handle, which outlives the process, must
    // notice the end by itself and refuse activation, whether or not the termination has been
    // announced.
    EXPECT_TRUE(app->isTerminated());
    EXPECT_FALSE(app->activate());
    EXPECT_TRUE(pumpUntil([&] { return std::count(terminated.begin(), terminated.end(), pid) == 1; }));
    // Counted again at the end, so that a second launch notice arriving during the shutdown would
    // show.
    EXPECT_EQ(std::count(launched.begin(), launched.end(), pid), 1);
}

// Wake and session signals, sent by a stand-in for logind and the screen saver on the session's
// bus (the workspace under test takes it as its system bus too).
TEST_F(RealDesktopTest, WakeAndSessionSignalsReachTheirObservers) {
    const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    // Different connection names give two separate bus connections, so the signals really travel
    // over the bus from the services' side to the workspace's.
    QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("workspace-under-test"));
    QDBusConnection services = QDBusConnection::connectToBus(address, QStringLiteral("stand-in-services"));
    ASSERT_TRUE(bus.isConnected());
    ASSERT_TRUE(services.registerService(QStringLiteral("org.freedesktop.login1")));
    ASSERT_TRUE(services.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));
    auto workspace = LinuxWorkspace::create(LinuxWorkspace::Options{{}, bus, bus, {}});
    ASSERT_TRUE(workspace);
    int woke = 0;
    int screens = 0;
    int active = 0;
    const auto wakeToken = workspace->observeWake([&] { ++woke; });
    const auto screensToken = workspace->observeScreensWake([&] { ++screens; });
    const auto sessionToken = workspace->observeSessionActive([&] { ++active; });

    const auto send = [&](const char* path, const char* interface, const char* name, bool argument) {
        QDBusMessage signal = QDBusMessage::createSignal(
            QString::fromLatin1(path), QString::fromLatin1(interface), QString::fromLatin1(name));
        signal << argument;
        services.send(signal);
    };
    // The workspace's subscriptions reach the bus asynchronously: the signals are repeated until
    // they arrive. (Which signals count is tested on SessionSignals itself.)
    EXPECT_TRUE(pumpUntil([&] {
        // False is the waking half of both signals: logind sends it when sleep is over, the screen
        // saver when it is no longer active.
        send("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep", false);
        send("/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver", "ActiveChanged", false);
        // At least one, not exactly one, because each poll sends both signals again. Nothing is
        // sent for the session alone, so one of these two must also reach its observer.
        return woke >= 1 && screens >= 1 && active >= 1;
    })) << woke
        << " " << screens << " " << active;
    // Qt keeps a named connection open after the local object is gone, so the service names would
    // otherwise stay taken for the rest of the process.
    services.unregisterService(QStringLiteral("org.freedesktop.login1"));
    services.unregisterService(QStringLiteral("org.freedesktop.ScreenSaver"));
}

TEST_F(RealDesktopTest, ScreensAndPointerUseBottomLeftCoordinates) {
    const std::vector<ScreenInfo> screens = desktop->screens.screens();
    ASSERT_FALSE(screens.empty());
    EXPECT_EQ(screens.front().frame, QRectF(0, 0, 1280, 800));
    // The visible frame may be as large as the whole frame; equal rectangles count as contained.
    EXPECT_TRUE(screens.front().frame.contains(screens.front().visibleFrame));

    ASSERT_TRUE(warpPointer(100, 50));
    // X counts from the top: y = 50 on a screen 800 high is 800 - 50 = 750 from the bottom.
    EXPECT_TRUE(pumpUntil([&] { return desktop->screens.mouseLocation() == QPointF(100, 750); }));
}

TEST_F(RealDesktopTest, TrustFollowsTheAccessibilitySwitchAndThePrompt) {
    LinuxAccessibility& accessibility = *desktop->accessibility;
    ASSERT_TRUE(accessibility.setAccessibilityEnabled(false));
    // Prompts are counted from here, so those shown earlier do not matter.
    const int promptsBefore = desktop->promptsShown;

    EXPECT_FALSE(accessibility.isProcessTrusted(false));
    EXPECT_EQ(desktop->promptsShown, promptsBefore);

    desktop->promptAgrees = false;
    EXPECT_FALSE(accessibility.isProcessTrusted(true));
    EXPECT_EQ(accessibility.accessibilityEnabled(), false);

    desktop->promptAgrees = true;
    EXPECT_TRUE(accessibility.isProcessTrusted(true));
    EXPECT_EQ(accessibility.accessibilityEnabled(), true);
    // Only the two calls with true prompted, the refused one and the agreed one; the call with
    // false added none.
    EXPECT_EQ(desktop->promptsShown, promptsBefore + 2);
    EXPECT_TRUE(accessibility.isProcessTrusted(false));
}

// Another program (the desktop's settings) flips the switch: trust follows it, though the program
// keeps the switch's state between its checks.
TEST_F(RealDesktopTest, TrustFollowsTheSwitchFlippedByAnotherProgram) {
    LinuxAccessibility& accessibility = *desktop->accessibility;
    ASSERT_TRUE(accessibility.isProcessTrusted(false));
    QDBusConnection settings = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "settings");
    const auto flip = [&](bool enabled) {
        QDBusMessage set = QDBusMessage::createMethodCall(
            QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
        // Properties.Set takes the interface, the name and a variant. Without the QDBusVariant
        // wrapper the value would go out as a plain boolean and the call's signature would not
        // match.
        set << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled")
            << QVariant::fromValue(QDBusVariant(enabled));
        // Waits for the answer; an error reply or a failed call gives false.
        return settings.call(set).type() == QDBusMessage::ReplyMessage;
    };

    ASSERT_TRUE(flip(false));
    EXPECT_TRUE(pumpUntil([&] { return !accessibility.isProcessTrusted(false); }));
    // Besides testing the way back, this leaves the switch on, as the test found it.
    ASSERT_TRUE(flip(true));
    EXPECT_TRUE(pumpUntil([&] { return accessibility.isProcessTrusted(false); }));
    QDBusConnection::disconnectFromBus(QStringLiteral("settings"));
}

} // namespace

} // namespace tazel::test
