#pragma once

#include "Platform/WindowCompositing.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <memory>

class QPainter;

namespace tazel {

// Keeps a translucent overlay window in shape while no compositing manager runs: the window then
// shows only the pixels inside the outline of the faces it draws (`OverlayShape::outline`), and the
// rest, which would come out black, is cut away; soft shadows go with it. With a compositing
// manager the window has no shape. Follows a manager that starts or stops, and the window's size;
// the window calls `update()` after it changed its content. Without a `compositing` the window is
// taken to be composited.
class OverlayMask final : public QObject {
    Q_OBJECT
public:
    OverlayMask(QWidget& window, std::shared_ptr<WindowCompositing> compositing);
    ~OverlayMask() override;

    // Shapes the window to its outline now, or takes the shape away while something composites.
    void update();
    // Whether the window is shaped now.
    bool isShaping() const { return shaping_; }

    // The window's ground under its faces while shaped: antialiased edges then blend with it
    // instead of with black. Call first in the window's paint event.
    void paintGround(QPainter& painter) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> window_;
    std::shared_ptr<WindowCompositing> compositing_;
    ObservationTokenPtr observation_;
    bool shaping_ = false;
};

} // namespace tazel
