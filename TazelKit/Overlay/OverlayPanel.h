#pragma once

#include "Platform/WindowCompositing.h"

#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace tazel {

class OverlayMask;

// A floating overlay window beside the caret: frameless, always on top, never activated and never
// given the keyboard, drawn over a clear background, shown on every workspace where the window
// system allows, and kept (hidden) between uses. While nothing composites that background, the
// window is shaped to the outline of its content's faces. Its frame is set in the overlays'
// coordinates (origin bottom left, y upwards) and converted at the window.
class OverlayPanel final : public QWidget {
    Q_OBJECT
public:
    enum class Input { clickThrough, clickable };

    explicit OverlayPanel(Input input, std::shared_ptr<WindowCompositing> compositing = nullptr);

    // Replaces the content; the previous content is deleted.
    void setContent(std::unique_ptr<QWidget> content);
    QWidget* content() const { return content_; }
    // The content's preferred size.
    QSizeF fittingSize() const;

    // Moves the panel at once, or slides it linearly over `seconds`.
    void setFrame(const QRectF& frame, double seconds = 0);
    // The last frame set, in the overlays' coordinates.
    std::optional<QRectF> frame() const { return frame_; }

    // Shows the panel without activating the program.
    void orderFront();
    void orderOut();

    // Whether the window is shaped to its content's outline now (nothing composites).
    bool isShaped() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<QWidget> content_;
    OverlayMask* mask_; // a child of the panel
    std::optional<QRectF> frame_;
};

} // namespace tazel
