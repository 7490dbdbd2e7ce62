#pragma once

#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace tazel {

class OverlayScreens;

// A floating overlay window beside the caret: frameless, always on top, never activated and never
// given the keyboard, drawn over a clear background, shown on every workspace where the window
// system allows, and kept (hidden) between uses. Its frame is set in the overlays' coordinates
// (origin bottom left, y upwards) and converted at the window.
class OverlayPanel final : public QWidget {
    Q_OBJECT
public:
    enum class Input { clickThrough, clickable };

    OverlayPanel(Input input, std::shared_ptr<OverlayScreens> screens);

    // Replaces the content; the previous content is deleted.
    void setContent(std::unique_ptr<QWidget> content);
    QWidget* content() const { return content_; }
    // The content's preferred size.
    QSizeF fittingSize() const;

    void setFrame(const QRectF& frame);
    // The last frame set, in the overlays' coordinates.
    std::optional<QRectF> frame() const { return frame_; }

    // Shows the panel without activating the program.
    void orderFront();
    void orderOut();

private:
    std::shared_ptr<OverlayScreens> screens_;
    QPointer<QWidget> content_;
    std::optional<QRectF> frame_;
};

} // namespace tazel
