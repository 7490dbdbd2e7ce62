/*
 * Fades a window with a Qt property animation that is a child of that window. The animation's
 * object name is the link between calls: each fade looks up an earlier one by it and retires it
 * before going on, so the fader itself holds no state.
 */
#include "TazelKit/Overlay/WindowFader.h"

#include <QEasingCurve>
#include <QPropertyAnimation>
#include <QTimer>

#include <cmath>

namespace tazel {

namespace {

constexpr const char* animationName = "tazelFade";

class AnimationFader final : public WindowFader {
public:
    void fade(QWidget& window, double opacity, double seconds, std::function<void()> completion) override {
        if (auto* running = window.findChild<QPropertyAnimation*>(QString::fromLatin1(animationName),
                                                                  Qt::FindDirectChildrenOnly)) {
            // This drops the old completion and also the handler that would have deleted the
            // animation, so the deletion is requested here instead.
            running->disconnect();
            running->stop();
            running->deleteLater();
        }
        // The negated test sends NaN down this path along with zero and negative times.
        if (!(seconds > 0)) {
            window.setWindowOpacity(opacity);
            // With the window as context, the queued call is dropped if the window is destroyed
            // first.
            QTimer::singleShot(0, &window, [completion = std::move(completion)] {
                if (completion) {
                    completion();
                }
            });
            return;
        }
        auto* animation = new QPropertyAnimation(&window, "windowOpacity", &window);
        animation->setObjectName(QString::fromLatin1(animationName));
        animation->setDuration(static_cast<int>(std::lround(seconds * 1000)));
        animation->setStartValue(window.windowOpacity());
        animation->setEndValue(opacity);
        animation->setEasingCurve(QEasingCurve::OutCubic);
        QObject::connect(animation, &QPropertyAnimation::finished, animation,
                         [animation, completion = std::move(completion)] {
                             animation->deleteLater();
                             if (completion) {
                                 completion();
                             }
                         });
        animation->start();
    }
};

} // namespace

std::shared_ptr<WindowFader> WindowFader::system() {
    return std::make_shared<AnimationFader>();
}

} // namespace tazel
