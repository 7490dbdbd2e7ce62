/*
 * Replaces the time, fading and screens that overlay code depends on with objects the test drives
 * by hand. Overlay code schedules steps and starts fades, which are only stored; the test then
 * advances the clock or finishes a fade, and the stored callbacks run inside that call, on the
 * test's thread. FakeOverlayDesktop builds one of each and bundles them into an environment.
 */
#pragma once

#include "Platform/Simulated/SimulatedWindowCompositing.h"
#include "TazelKit/Overlay/OverlayEnvironment.h"
#include "tests/Common/FakeDisplayPreferences.h"

#include <QPointer>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace tazel::test {

// Delayed steps on a clock that only moves when the test says so.
class ManualScheduler final : public OverlayScheduler {
public:
    double now = 0;

    // The caller must keep the returned handle, since destroying it cancels the step. A negative
    // delay counts as zero, and even then the action waits for the next advance.
    std::unique_ptr<Pending> after(double seconds, std::function<void()> action) override {
        auto entry = std::make_shared<Entry>(Entry{now + std::max(0.0, seconds), std::move(action), false});
        entries_.push_back(entry);
        return std::make_unique<Handle>(entry);
    }

    // Moves the clock forward, running every step that falls due on the way, in time order.
    void advance(double seconds) {
        const double target = now + seconds;
        // Searches afresh each round, because an action may add or cancel steps. From 0,
        // advance(1) runs a step due at 0.3; if that schedules another 0.5 later, it runs at 0.8
        // in the same call.
        while (true) {
            std::shared_ptr<Entry> next;
            for (const auto& entry : entries_) {
                // The small tolerance absorbs rounding: ten advances of 0.1 add up to just under
                // 1, yet still run a step due at 1. The strict comparison keeps steps due together
                // in the order they were scheduled.
                if (!entry->cancelled && entry->due <= target + 1e-9 && (!next || entry->due < next->due)) {
                    next = entry;
                }
            }
            if (!next) {
                break;
            }
            now = std::max(now, next->due);
            // Marked before the call, so the step is neither picked again nor counted as pending
            // while it runs.
            next->cancelled = true;
            next->action();
        }
        now = target;
    }

    size_t pendingCount() const {
        return static_cast<size_t>(
            std::count_if(entries_.begin(), entries_.end(), [](const auto& e) { return !e->cancelled; }));
    }

private:
    struct Entry {
        double due;
        std::function<void()> action;
        bool cancelled;
    };
    struct Handle final : Pending {
        explicit Handle(std::shared_ptr<Entry> entry) : entry(std::move(entry)) {}
        ~Handle() override { cancel(); }
        void cancel() override { entry->cancelled = true; }
        std::shared_ptr<Entry> entry;
    };
    std::vector<std::shared_ptr<Entry>> entries_;
};

// Records fades and completes them when the test says so.
class RecordingFader final : public WindowFader {
public:
    struct Fade {
        // Becomes null when the widget is destroyed, so finish skips the opacity but still runs
        // the completion.
        QPointer<QWidget> window;
        double opacity;
        double seconds;
        std::function<void()> completion;
    };
    std::vector<Fade> fades;

    void fade(QWidget& window, double opacity, double seconds, std::function<void()> completion) override {
        fades.push_back({&window, opacity, seconds, std::move(completion)});
    }

    // Finishes fade `index`: the window reaches its opacity and the completion runs.
    void finish(size_t index) {
        Fade& fade = fades.at(index);
        if (fade.window) {
            fade.window->setWindowOpacity(fade.opacity);
        }
        // Moved out first, so it runs once even if the fade is finished twice, and because it may
        // start another fade and so reallocate the vector.
        if (auto completion = std::exchange(fade.completion, nullptr)) {
            completion();
        }
    }
    // With no fades the index wraps round and at() throws.
    void finishLast() { finish(fades.size() - 1); }
};

// Screens and pointer set by the test.
class FakeScreens final : public Screens {
public:
    std::vector<ScreenInfo> list{{QRectF(0, 0, 1440, 900), QRectF(0, 0, 1440, 875)}};
    QPointF mouse{500, 500};

    std::vector<ScreenInfo> screens() const override { return list; }
    QPointF mouseLocation() const override { return mouse; }
};

struct FakeOverlayDesktop {
    std::shared_ptr<FakeDisplayPreferences> preferences = std::make_shared<FakeDisplayPreferences>();
    std::shared_ptr<FakeScreens> screens = std::make_shared<FakeScreens>();
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    std::shared_ptr<RecordingFader> fader = std::make_shared<RecordingFader>();
    // A compositing manager runs unless the test stops it.
    std::shared_ptr<SimulatedWindowCompositing> compositing = std::make_shared<SimulatedWindowCompositing>();

    OverlayEnvironment environment() const { return {preferences, screens, scheduler, fader, compositing}; }
};

} // namespace tazel::test
