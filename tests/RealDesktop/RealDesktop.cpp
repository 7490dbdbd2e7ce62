/*
 * Builds the one desktop the tests of a run share and keeps it in a static holder. `start` writes
 * the desktop entries, creates the workspace, keyboard, clipboard and accessibility, then starts
 * the two test windows and waits for them to settle. The desktop reaches the holder only after the
 * last step, so `instance` gives null before that, after a failed start and after `stop`. The skip
 * reason is held separately, since it is needed when there is no desktop to ask.
 */
#include "tests/RealDesktop/RealDesktop.h"

#include "TazelKit/Support/Async/Clock.h"
#include "TazelKit/Support/ClipboardKeys.h"
#include "tests/Common/AsyncTesting.h"
#include "tests/RealDesktop/Session/XTestTyping.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>

namespace tazel::test {

namespace {

std::unique_ptr<RealDesktop>& current() {
    static std::unique_ptr<RealDesktop> desktop;
    return desktop;
}

QString& reason() {
    static QString text;
    return text;
}

// Writes one desktop entry; true only when the whole content was taken, as `write` gives -1 on an
// error and that equals no size.
bool writeEntry(const QString& folder, const QString& file, const QByteArray& content) {
    QFile entry(QDir(folder).filePath(file));
    return entry.open(QIODevice::WriteOnly) && entry.write(content) == content.size();
}

} // namespace

bool RealDesktop::start(std::unique_ptr<DesktopSession> session, QString& problem) {
    auto desktop = std::make_unique<RealDesktop>();
    const QString applications = session->dataHome() + QStringLiteral("/applications");
    // StartupWMClass is what ties a window to its entry, by the window's class. The entries are in
    // place before the workspace is created and the windows start.
    writeEntry(applications, QStringLiteral("org.tazel.GtkFields.desktop"),
               "[Desktop Entry]\nType=Application\nName=GTK Fields\nExec=tazel-gtk-fields\n"
               "StartupWMClass=tazel-gtk-fields\n");
    writeEntry(applications, QStringLiteral("tazel-qt-fields.desktop"),
               "[Desktop Entry]\nType=Application\nName=Qt Fields\nExec=tazel-qt-fields\n");
    // Terminals, played by the terminal-like test window (apps/gtk-terminal.c).
    writeEntry(applications, QStringLiteral("kitty.desktop"),
               "[Desktop Entry]\nType=Application\nName=kitty\nExec=kitty\n"
               "StartupWMClass=tazel-terminal-kitty\n");
    writeEntry(applications, QStringLiteral("xterm.desktop"),
               "[Desktop Entry]\nType=Application\nName=XTerm\nExec=xterm\n"
               "StartupWMClass=tazel-terminal-xterm\n");
    // Moved only now, since the path of the entries came from the session above; `session` is
    // empty from here on.
    desktop->session = std::move(session);

    desktop->workspace = LinuxWorkspace::create(LinuxWorkspace::Options{});
    if (!desktop->workspace) {
        problem = QStringLiteral("the workspace could not reach the X server");
        return false;
    }
    // The callbacks below outlive this function, so they hold the plain pointer: the later move
    // into the holder changes the owner but not the object's address. They belong to members of
    // that object and go with it.
    RealDesktop* raw = desktop.get();
    desktop->keyboard = LinuxKeyboardEvents::create(
        LinuxKeyboardEvents::Options{{},
                                     [raw] { return raw->clock.uptimeSeconds(); },
                                     [raw] {
                                         // Asked anew at each call, so a test can switch
                                         // `frontmostIsTerminal` at run time; while it is set, the
                                         // workspace is not consulted.
                                         return raw->frontmostIsTerminal ||
                                                clipboardKeys(raw->workspace->frontmostApplication()) ==
                                                    ClipboardKeys::controlShift;
                                     }},
        problem);
    if (!desktop->keyboard) {
        return false;
    }
    desktop->pasteboard = std::make_unique<LinuxPasteboard>(*QGuiApplication::clipboard());
    LinuxAccessibility::Options options;
    options.timeout = timeout;
    // Counts each prompt before it answers, so a refused prompt counts as well.
    options.permissionPrompt = [raw] {
        ++raw->promptsShown;
        return raw->promptAgrees;
    };
    options.frontmostProcess = [raw] { return raw->workspace->frontmostProcess(); };
    desktop->accessibility = std::make_unique<LinuxAccessibility>(options);
    if (!desktop->accessibility->connected()) {
        problem = QStringLiteral("libatspi did not reach the accessibility bus");
        return false;
    }
    // Toolkits publish their trees only while accessibility is switched on.
    if (!desktop->accessibility->setAccessibilityEnabled(true)) {
        problem = QStringLiteral("org.a11y.Status IsEnabled could not be switched on");
        return false;
    }
    desktop->gtk = desktop->startGtkWindow();
    desktop->qt = TestApplication::startQtFields(problem);
    if (!desktop->gtk || !desktop->qt) {
        problem = QStringLiteral("a test window did not start: ") + problem;
        return false;
    }
    if (!desktop->waitUntilPublished(desktop->gtk->pid()) ||
        !desktop->waitUntilPublished(desktop->qt->pid())) {
        problem = QStringLiteral("a test window did not publish its tree on the accessibility bus");
        return false;
    }
    // Settled before the first test: both windows managed by the window manager (whose activation of
    // a newly mapped window would otherwise take the focus from under a test) and the GTK window in
    // front, its window active on the accessibility bus too.
    const auto managed = [raw](qint32 pid) {
        const std::vector<AppRef> running = raw->workspace->runningApplications();
        return std::any_of(running.begin(), running.end(),
                           [pid](const AppRef& app) { return app->processIdentifier() == pid; });
    };
    const AXElement gtkApplication = desktop->accessibility->applicationElement(desktop->gtk->pid());
    // The order matters: the GTK window is presented only once both processes are listed as
    // running, and the front is waited for only after that succeeded. Workspace, input focus and
    // accessibility bus must then agree within the same poll, as each may learn of the change at a
    // different time.
    if (!pumpUntil([&] { return managed(raw->gtk->pid()) && managed(raw->qt->pid()); }) ||
        !desktop->gtk->present() || !pumpUntil([&] {
            return raw->workspace->frontmostProcess() == raw->gtk->pid() &&
                   inputFocusProcess() == raw->gtk->pid() &&
                   gtkApplication->copyAttributeValue(QStringLiteral("AXFocusedWindow")).ok();
        })) {
        problem = QStringLiteral("the test windows did not settle on the desktop");
        return false;
    }
    // Until here the local pointer owns everything, so each earlier return also destroys what was
    // already started.
    current() = std::move(desktop);
    return true;
}

// Has to run while the QApplication still exists, since the pasteboard was built over its
// clipboard. Members are destroyed in reverse order of declaration: the test windows first, the
// session after the objects that use it, the clock last.
void RealDesktop::stop() {
    current().reset();
}

RealDesktop* RealDesktop::instance() {
    return current().get();
}

void RealDesktop::skipWith(QString text) {
    reason() = std::move(text);
}

QString RealDesktop::skipReason() {
    return reason();
}

// Dereferences `accessibility` and `workspace`, so it needs a desktop that `start` completed.
Platform RealDesktop::platform() {
    return Platform{*accessibility, simulated.keyboard(), simulated.pasteboard(), *workspace, screens};
}

// Does not wait for the window's tree: one started without the accessibility bridge would never
// publish it. Callers that need the tree call `waitUntilPublished` next.
std::unique_ptr<TestApplication> RealDesktop::startGtkWindow(const QStringList& arguments) {
    QString problem;
    return TestApplication::startGtkFields(arguments, problem);
}

// The tree counts as published once the window list can be read without an error.
bool RealDesktop::waitUntilPublished(qint32 pid) {
    const AXElement app = accessibility->applicationElement(pid);
    return pumpUntil([&] { return app->copyAttributeValue(QStringLiteral("AXWindows")).ok(); });
}

AXElement RealDesktop::focusedElement(qint32 pid) {
    const AXElement app = accessibility->applicationElement(pid);
    AXElement focused;
    pumpUntil([&] {
        const auto answer = app->copyAttributeValue(QStringLiteral("AXFocusedUIElement"));
        // Each poll overwrites the last result, so a failed query gives null rather than an
        // element from an earlier poll.
        focused = answer.ok() ? answer.value.element() : nullptr;
        return focused != nullptr;
    });
    return focused;
}

} // namespace tazel::test
