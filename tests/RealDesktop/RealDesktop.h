#pragma once

#include "Platform/Linux/LinuxAccessibility.h"
#include "Platform/Linux/LinuxKeyboardEvents.h"
#include "Platform/Linux/LinuxPasteboard.h"
#include "Platform/Linux/LinuxScreens.h"
#include "Platform/Linux/LinuxWorkspace.h"
#include "Platform/Platform.h"
#include "Platform/Simulated/SimulatedDesktop.h"
#include "TazelKit/Support/Async/SystemClock.h"
#include "tests/RealDesktop/Session/DesktopSession.h"
#include "tests/RealDesktop/Session/TestApplication.h"

#include <gtest/gtest.h>

#include <memory>

namespace tazel::test {

// The desktop every real-desktop test shares: the session, the real Accessibility, Workspace,
// Screens, keyboard and clipboard over it, and the two test windows. Keys and the clipboard of the Platform
// bundle are the simulated desktop's, so that the text-access tests post no real keys.
class RealDesktop {
public:
    // The accessibility calls' time-out: generous, since on a loaded machine a busy application
    // may take over a second to answer one.
    static constexpr std::chrono::milliseconds timeout{3000};

    // Starts everything after the session and the QApplication exist; false with `problem` set.
    static bool start(std::unique_ptr<DesktopSession> session, QString& problem);
    static void stop();
    // The desktop, or nothing when the tests are skipped.
    static RealDesktop* instance();
    static void skipWith(QString reason);
    static QString skipReason();

    Platform platform();
    // Starts one more GTK window (for a test that stops its process); nothing on failure.
    std::unique_ptr<TestApplication> startGtkWindow(const QStringList& arguments = {});
    // Waits until the application's tree is published on the accessibility bus.
    bool waitUntilPublished(qint32 pid);
    // The element that has the focus in the application, once it reports the given one.
    AXElement focusedElement(qint32 pid);

    // The machine's clocks, for everything the tests build over this desktop; first in, last out.
    SystemClock clock;
    std::unique_ptr<DesktopSession> session;
    std::unique_ptr<LinuxWorkspace> workspace;
    std::unique_ptr<LinuxAccessibility> accessibility;
    std::unique_ptr<LinuxKeyboardEvents> keyboard;
    std::unique_ptr<LinuxPasteboard> pasteboard;
    // Whether the real keyboard takes the frontmost application for a terminal with Ctrl+Shift+C
    // and Ctrl+Shift+V, whatever the application is (the real test is asked as well).
    bool frontmostIsTerminal = false;
    LinuxScreens screens;
    SimulatedDesktop simulated;
    std::unique_ptr<TestApplication> gtk;
    std::unique_ptr<TestApplication> qt;

    // The permission prompt's answer, and how often it was asked.
    bool promptAgrees = true;
    int promptsShown = 0;
};

// Base of the real-desktop tests: skips when no display could be started.
class RealDesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        desktop = RealDesktop::instance();
        if (desktop == nullptr) {
            GTEST_SKIP() << RealDesktop::skipReason().toStdString();
        }
    }
    RealDesktop* desktop = nullptr;
};

} // namespace tazel::test
