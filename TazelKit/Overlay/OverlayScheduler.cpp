#include "TazelKit/Overlay/OverlayScheduler.h"

#include <QTimer>

#include <cmath>
#include <limits>

namespace tazel {

namespace {

class TimerPending final : public OverlayScheduler::Pending {
public:
    TimerPending(double seconds, std::function<void()> action) {
        if (!std::isfinite(seconds) || seconds * 1000 > std::numeric_limits<int>::max()) {
            return;
        }
        timer_.setSingleShot(true);
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [action = std::move(action)] { action(); });
        timer_.start(static_cast<int>(std::lround(std::max(0.0, seconds) * 1000)));
    }
    void cancel() override { timer_.stop(); }

private:
    QTimer timer_;
};

class TimerScheduler final : public OverlayScheduler {
public:
    std::unique_ptr<Pending> after(double seconds, std::function<void()> action) override {
        return std::make_unique<TimerPending>(seconds, std::move(action));
    }
};

} // namespace

std::shared_ptr<OverlayScheduler> OverlayScheduler::system() {
    static const auto shared = std::make_shared<TimerScheduler>();
    return shared;
}

} // namespace tazel
