#pragma once

#include "TazelKit/Focus/TypingGuard.h"
#include "tests/Common/SimulatedTextDesk.h"
#include "tests/Common/TemporaryDefaults.h"

#include <functional>
#include <map>

namespace tazel::test {

// The field text most write tests start from, its correction, and the log they read.
inline const QString sampleText = QStringLiteral("Hello wrold, how are you?");
inline const QString sampleCorrection = QStringLiteral("Hello world, how are you?");
inline const QString textAccessLog = QStringLiteral("com.hethan.vossel.textaccess");

// The write tests' desk: the simulated text desk with an editor of its own, and events that happen
// at given moments of a drive.
struct WriteDesk : SimulatedTextDesk {
    // Things that happen at a moment of the drive (seconds after the start), outside any call of the
    // code under test, as the user or another application acts between two of its steps.
    std::multimap<double, std::function<void()>> events;

    explicit WriteDesk(const QString& text = sampleText,
                       std::optional<QString> identifier = QStringLiteral("com.example.editor"))
        : SimulatedTextDesk(text, std::move(identifier), QStringLiteral("Editor")) {}

    QString identifier() const { return app->bundleIdentifier().value_or(QString()); }
    // The applications the engine has learnt to ignore selected-text writes.
    QStringList storedIgnoredApps() {
        return defaults->stringArrayForKey(WriteEngine::selectedTextWriteIgnoredAppsKey)
            .value_or(QStringList());
    }
    // A guard of the user's keys that interrupts the desk's active write, as the program's do.
    TypingGuard typingGuard() {
        return TypingGuard(desktop.keyboard(), [this] { engine.interruptActiveWrite(); });
    }

    // Runs the task to its end, moving the virtual clock in steps of 5 ms while it waits, and
    // running the events that have come due between two steps.
    template <class T>
    T drive(const TaskHandle<T>& handle) {
        for (int step = 0; step < 4000 && !handle.isFinished(); ++step) {
            pumpMainLoop();
            while (!events.empty() && events.begin()->first <= elapsed() + 1e-9) {
                auto event = std::move(events.begin()->second);
                events.erase(events.begin());
                event();
                pumpMainLoop();
            }
            if (!handle.isFinished()) {
                clock.advance(std::chrono::milliseconds(5));
            }
        }
        return handle.result();
    }

    template <class Operation>
    auto run(Operation&& operation) {
        return drive(spawn(std::forward<Operation>(operation)));
    }
};

} // namespace tazel::test
