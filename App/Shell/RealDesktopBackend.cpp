/*
 * Builds the desktop's parts in the order of their dependencies and hands them out as one
 * platform. `start` stops at the first part that can't be made and returns null; the parts already
 * built go with the half-filled backend. The workspace comes first because the keyboard and the
 * accessibility part ask it which application is in front, and the shortcuts come last because
 * they work through the keyboard.
 */
#include "App/Shell/RealDesktopBackend.h"

#include "Platform/Linux/LinuxAccessibility.h"
#include "Platform/Linux/LinuxGlobalShortcuts.h"
#include "Platform/Linux/LinuxKeyboardEvents.h"
#include "Platform/Linux/LinuxPasteboard.h"
#include "Platform/Linux/LinuxScreens.h"
#include "Platform/Linux/LinuxWorkspace.h"
#include "TazelKit/Support/Async/Clock.h"
#include "TazelKit/Support/ClipboardKeys.h"

#include <QGuiApplication>
#include <QMessageBox>

namespace tazel {

namespace {

// The program's own question before it switches the desktop's accessibility on.
bool askToSwitchAccessibilityOn() {
    // Blocks in the message box until the user answers; closing the box counts as No.
    return QMessageBox::question(
               nullptr, QStringLiteral("Tazel"),
               QStringLiteral("Tazel reads and fixes text in other applications through the desktop's "
                              "accessibility interface, which is switched off. Switch it on?\n\n"
                              "Applications started before may need a restart.")) == QMessageBox::Yes;
}

} // namespace

// Constructor and destructor are defined here, where the Linux classes are complete: the header
// only declares them, and a unique_ptr needs the full type to delete its object.
RealDesktopBackend::RealDesktopBackend() = default;
RealDesktopBackend::~RealDesktopBackend() = default;

std::unique_ptr<RealDesktopBackend> RealDesktopBackend::start(UserDefaults& defaults, Clock& clock,
                                                              QString& problem) {
    // The constructor is private, so `make_unique` can't be used.
    std::unique_ptr<RealDesktopBackend> backend(new RealDesktopBackend);
    backend->workspace_ = LinuxWorkspace::create(LinuxWorkspace::Options{});
    if (!backend->workspace_) {
        problem = QStringLiteral("the X server could not be reached");
        return nullptr;
    }
    // The callbacks below keep this reference. It stays good when the backend's pointer is moved,
    // and members are destroyed in reverse order of declaration, so the workspace goes after the
    // parts that call it.
    LinuxWorkspace& workspace = *backend->workspace_;
    backend->keyboard_ = LinuxKeyboardEvents::create(
        LinuxKeyboardEvents::Options{{},
                                     [&clock] { return clock.uptimeSeconds(); },
                                     [&workspace] {
                                         // Asked again on each call, so the answer follows the
                                         // application in front at that moment.
                                         return clipboardKeys(workspace.frontmostApplication()) ==
                                                ClipboardKeys::controlShift;
                                     }},
        problem);
    if (!backend->keyboard_) {
        return nullptr;
    }
    LinuxAccessibility::Options options;
    options.permissionPrompt = askToSwitchAccessibilityOn;
    options.frontmostProcess = [&workspace] { return workspace.frontmostProcess(); };
    backend->accessibility_ = std::make_unique<LinuxAccessibility>(options);
    backend->pasteboard_ = std::make_unique<LinuxPasteboard>(*QGuiApplication::clipboard());
    backend->screens_ = std::make_unique<LinuxScreens>();
    backend->shortcuts_ = std::make_unique<LinuxGlobalShortcuts>(defaults, *backend->keyboard_);
    return backend;
}

Platform RealDesktopBackend::platform() {
    // Dereferenced without a check: `start` returns a backend only when every part has been made.
    return Platform{*accessibility_, *keyboard_, *pasteboard_, *workspace_, *screens_};
}

GlobalShortcuts& RealDesktopBackend::shortcuts() {
    return *shortcuts_;
}

} // namespace tazel
