#pragma once

#include "TazelKit/Overlay/HUDModel.h"
#include "TazelKit/Overlay/OverlayEnvironment.h"
#include "TazelKit/Overlay/OverlayPanel.h"

#include <QRectF>
#include <QSizeF>

#include <memory>
#include <optional>

namespace tazel {

// A small click-through panel beside the caret that shows the working indicator while a request
// runs, or a short message with an optional symbol that hides itself. Anchors are rectangles in
// global screen coordinates (origin bottom left); none means near the pointer. The controller reads
// no settings: callers decide whether to show anything.
//
// Every transition advances `generation` and cancels the pending delayed indicator and automatic
// hide; a fade-out completes only when no transition ran after it.
class HUDController {
public:
    explicit HUDController(OverlayEnvironment environment);
    ~HUDController();
    HUDController(const HUDController&) = delete;
    HUDController& operator=(const HUDController&) = delete;

    const HUDModel& model() const { return model_; }

    // Builds the panel and lays the working view out once, so the first indicator shows at once.
    void prepare();
    // Shows the working indicator beside a caret-like anchor, at once or after `delay` seconds;
    // `text` is its accessibility label.
    void showWorking(const QString& text, std::optional<QRectF> anchor, double delay);
    // Shows a message under the anchor (or the last anchor) and hides it after `duration` seconds.
    void showMessage(const QString& text, std::optional<QString> symbol, std::optional<QRectF> anchor,
                     double duration);
    // Fades the panel out and returns to hidden.
    void hide();

    // The frame of the working indicator of `size` beside `caret` within `visible`, or none when
    // the anchor is not caret-like or the indicator does not fit.
    static std::optional<QRectF> workingFrame(QSizeF size, QRectF caret, QRectF visible);
    // The frame of a message of `size` under (or above) `anchor`, kept inside `visible`.
    static QRectF messageFrame(QSizeF size, QRectF anchor, std::optional<QRectF> visible);

    unsigned long long generation() const { return generation_; }
    std::optional<QRectF> lastAnchor() const { return lastAnchor_; }
    // The panel, once made.
    OverlayPanel* panel() const { return panel_.get(); }
    bool isPanelVisible() const;

    static constexpr double fadeInSeconds = 0.14;
    static constexpr double fadeOutSeconds = 0.16;

private:
    void cancelPendingTransitions();
    QRectF resolve(std::optional<QRectF> anchor) const;
    void ensurePanel();
    void present(std::optional<QRectF> anchor, bool animated);
    void show(const QRectF& frame, bool animated);

    OverlayEnvironment environment_;
    HUDModel model_;
    std::unique_ptr<OverlayPanel> panel_;
    std::unique_ptr<OverlayScheduler::Pending> hideTask_;
    std::unique_ptr<OverlayScheduler::Pending> presentationTask_;
    unsigned long long generation_ = 0;
    std::optional<QRectF> lastAnchor_;
    // Lets late completions find out whether the controller still exists.
    std::shared_ptr<HUDController*> self_;
};

} // namespace tazel
