#pragma once

#include "TazelKit/Focus/TypingGuard.h"
#include "TazelKit/TextAccess/TextAccessError.h"
#include "TazelKit/TextAccess/WriteOptions.h"
#include "tests/Common/SimulatedTextDesk.h"
#include "tests/Common/TemporaryDefaults.h"

#include <functional>
#include <map>
#include <optional>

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

// One call of the engine: by default "wrold" at 6 becomes "world", caret wanted after it.
struct Write {
    TextRange range{6, 5};
    QString expecting = QStringLiteral("wrold");
    QString with = QStringLiteral("world");
    qsizetype caret = 11;
    WriteOptions options{};
};

// Runs the engine through `provider` to its end; nothing on success, else the TextAccessError.
inline std::optional<TextAccessError> writeErrorThrough(WriteDesk& desk, AXTextProvider& provider,
                                                        const Write& call) {
    return desk.run([&desk, &provider, call]() -> Task<std::optional<TextAccessError>> {
        std::optional<TextAccessError> failure;
        try {
            co_await provider.writeCore(call.range, call.expecting, call.with, desk.field->handle(),
                                        desk.app->processIdentifier(), call.caret, call.options);
        } catch (const TextAccessError& error) {
            failure = error;
        }
        co_return failure;
    });
}

inline std::optional<TextAccessError> writeError(WriteDesk& desk, const Write& call = {}) {
    return writeErrorThrough(desk, desk.provider, call);
}

// The same, answering only the case of the error.
inline std::optional<TextAccessError::Case> writeThrough(WriteDesk& desk, AXTextProvider& provider,
                                                         const Write& call) {
    const std::optional<TextAccessError> failure = writeErrorThrough(desk, provider, call);
    if (!failure) {
        return std::nullopt;
    }
    return failure->errorCase();
}

inline std::optional<TextAccessError::Case> write(WriteDesk& desk, const Write& call = {}) {
    return writeThrough(desk, desk.provider, call);
}

} // namespace tazel::test
