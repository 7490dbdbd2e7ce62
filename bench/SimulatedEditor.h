#pragma once

#include "Platform/Simulated/SimulatedDesktop.h"
#include "Platform/UserDefaults.h"
#include "TazelKit/Support/Async/MainExecutor.h"

#include <QCoreApplication>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <thread>

namespace tazel::bench {

// Where every benchmark of a road through a field starts: the simulated desktop on `ClockType`
// (a virtual clock the benchmark moves, or the system clock), the program's own application, one
// other application made active whose focused text field holds `text`, and the program's
// defaults in a temporary folder.
template <class ClockType>
struct SimulatedEditor {
    explicit SimulatedEditor(const QString& text,
                             const QString& identifier = QStringLiteral("com.example.editor"),
                             const QString& name = QStringLiteral("Editor"))
        : app(desktop.addApp(identifier, name))
        , field(app->addFocusedTextField(text)) {
        desktop.activate(app);
    }

    ClockType clock;
    SimulatedDesktop desktop{[this] { return clock.uptimeSeconds(); }};
    SimulatedAppPtr self = desktop.addSelf();
    SimulatedAppPtr app;
    std::shared_ptr<SimulatedTextElement> field;
    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath(QStringLiteral("defaults.plist"))};
};

// Runs posted events and the main executor's jobs until `done` holds, letting other threads
// (the scheduler's, the pool's) answer in between.
inline void runMainUntil(const std::function<bool()>& done) {
    MainExecutor& main = *MainExecutor::shared();
    while (!done()) {
        QCoreApplication::sendPostedEvents();
        main.runPending();
        if (!main.hasPending() && !done()) {
            std::this_thread::yield();
        }
    }
}

} // namespace tazel::bench
