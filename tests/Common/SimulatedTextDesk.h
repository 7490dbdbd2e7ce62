#pragma once

#include "Platform/Simulated/SimulatedDesktop.h"
#include "TazelKit/Support/Async/Async.h"
#include "TazelKit/Support/Async/VirtualClock.h"
#include "TazelKit/TextAccess/AXTextProvider.h"
#include "TazelKit/TextAccess/KeystrokeSender.h"
#include "tests/Common/AsyncTesting.h"
#include "tests/Common/TemporaryDefaults.h"

#include <chrono>
#include <memory>
#include <stdexcept>

namespace tazel::test {

// A simulated desktop on a virtual clock with this program, one application with a focused text
// field, and the Accessibility provider over them with a write engine of its own (whose learnt list
// lives in `defaults`): the set-up of the write tests.
//
//     SimulatedTextDesk desk(u"Hello wrold"_s);
//     desk.app->quirks.ignoresSelectedTextWrites = true;
//     desk.run([&]() -> Task<void> { co_await desk.provider.write(...); });
//     EXPECT_EQ(desk.field->text(), ...); EXPECT_NEAR(desk.elapsed(), 0.09, 0.01);
struct SimulatedTextDesk {
    VirtualClock clock;
    SimulatedDesktop desktop{[this] { return clock.uptimeSeconds(); }};
    SimulatedAppPtr self = desktop.addSelf();
    SimulatedAppPtr app;
    std::shared_ptr<SimulatedTextElement> field;
    AXElement element;
    std::shared_ptr<CGKeystrokeSender> keystrokes = std::make_shared<CGKeystrokeSender>(desktop.keyboard());
    TemporaryDefaults defaults;
    WriteEngine engine{defaults.defaults(), clock};
    AXTextProvider provider{desktop.platform(), keystrokes, desktop.pasteboard(), engine};
    double started = 0;

    explicit SimulatedTextDesk(const QString& text = {},
                               std::optional<QString> bundleIdentifier = QStringLiteral("com.apple.TextEdit"),
                               const QString& name = QStringLiteral("TextEdit"))
        : app(desktop.addApp(std::move(bundleIdentifier), name))
        , field(app->addFocusedTextField(text))
        , element(field->handle()) {
        desktop.activate(app);
        desktop.deliverNotifications();
        started = clock.uptimeSeconds();
    }

    qint32 pid() const { return app->processIdentifier(); }
    double elapsed() const { return clock.uptimeSeconds() - started; }
    void restartTimer() { started = clock.uptimeSeconds(); }

    // Runs a task to its end, moving the virtual clock by `step` whenever it waits; throws when it
    // has not finished after `limit` of virtual time.
    template <class T>
    T drive(const TaskHandle<T>& handle, Duration step = std::chrono::milliseconds(1),
            Duration limit = std::chrono::seconds(30)) {
        const Duration end = clock.uptime() + limit;
        test::pumpMainLoop();
        while (!handle.isFinished()) {
            if (clock.uptime() >= end) {
                throw std::runtime_error("task did not finish in virtual time");
            }
            clock.advance(step);
            test::pumpMainLoop();
        }
        return handle.result();
    }

    // Spawns `operation` (a callable returning a Task) on the main loop and drives it to its end.
    template <class Operation>
    auto run(Operation operation) {
        return drive(spawn(std::move(operation)));
    }
};

} // namespace tazel::test
