#pragma once

#include "TazelKit/Overlay/OverlayEnvironment.h"
#include "TazelKit/Overlay/OverlayPanel.h"

#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>

namespace tazel {

// A small pill under the right end of the focused field that offers a correction ("Review fix")
// or reports one that was written ("Fixed · Review"). A click opens a review card with the text
// before and after and one button that applies or undoes it; what that does is the caller's
// closure. The pill never takes the keyboard, hides itself unless the review is open, and ignores
// clicks on views of an earlier presentation.
class FixPillController {
public:
    explicit FixPillController(OverlayEnvironment environment);
    ~FixPillController();
    FixPillController(const FixPillController&) = delete;
    FixPillController& operator=(const FixPillController&) = delete;

    // Offers a suggested correction; hides after `autoHideAfter` seconds unless opened.
    void show(const QRectF& anchor, const QString& original, const QString& result, double autoHideAfter,
              std::function<void()> onApply);
    // Reports a written correction; hides after 4 s unless opened.
    void showConfirmation(const QRectF& anchor, const QString& original, const QString& result,
                          std::function<void()> onUndo);
    // Removes the pill at once.
    void hide();
    bool isVisible() const;

    // The pill's frame of `size` under (or above) the field, right edges aligned, within `visible`.
    static QRectF frame(QSizeF size, QRectF field, QRectF visible);

    static constexpr double confirmationSeconds = 4;
    static constexpr double fadeInSeconds = 0.14;

    bool expanded() const { return expanded_; }
    unsigned long long generation() const { return generation_; }
    OverlayPanel* panel() const { return panel_.get(); }

private:
    void configure(const QRectF& anchor, const QString& original, const QString& result, bool applied,
                   double duration, std::function<void()> action);
    void present();

    OverlayEnvironment environment_;
    std::unique_ptr<OverlayPanel> panel_;
    std::unique_ptr<OverlayScheduler::Pending> hideTask_;
    QRectF anchor_;
    QString original_;
    QString result_;
    bool applied_ = false;
    bool expanded_ = false;
    std::function<void()> action_;
    unsigned long long generation_ = 0;
    std::shared_ptr<FixPillController*> self_;
};

} // namespace tazel
