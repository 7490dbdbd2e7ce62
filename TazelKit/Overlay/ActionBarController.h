#pragma once

#include "TazelKit/Overlay/ActionBarModel.h"
#include "TazelKit/Overlay/OverlayEnvironment.h"
#include "TazelKit/Overlay/OverlayPanel.h"
#include "TazelKit/Support/Subscription.h"

#include "Platform/InputEvent.h"
#include "Platform/KeyboardEvents.h"
#include "Platform/ObservationToken.h"
#include "Platform/Workspace.h"

#include <QRectF>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tazel {

// A small floating column of pills to the right of the caret in another application's field.
// The other application keeps the keyboard: the bar reads keys through a session key tap and
// swallows only the keys it uses; a click elsewhere, another application becoming active, or a key
// it does not use closes it. The panel slides so that the selected pill stays level with the
// caret's middle. What an entry means is the owner's business: the bar only reports picks.
class ActionBarController {
public:
    ActionBarController(KeyboardEvents& keyboard, Workspace& workspace, OverlayEnvironment environment);
    ~ActionBarController();
    ActionBarController(const ActionBarController&) = delete;
    ActionBarController& operator=(const ActionBarController&) = delete;

    ActionBarModel& model() { return model_; }
    const ActionBarModel& model() const { return model_; }

    // Set once by the owner.
    std::function<void(const ActionBarItem&)> onSetDefault; // Command-Return or Command-click
    std::function<bool()> onEscape;                         // true: the owner handled Escape
    std::function<void()> onKeyInput;                       // every key the tap sees while shown
    // Key events carrying this origin tag are the program's own and pass untouched.
    std::optional<qint64> ownOriginTag;

    // Shows the bar beside the anchor (near the pointer when none) with a new page and callbacks.
    void show(std::optional<QRectF> anchor, std::optional<QString> hint, std::vector<ActionBarItem> items,
              std::function<void(const ActionBarItem&)> onPick, std::function<void()> onDismiss);
    // Swaps the page in place, selecting the first item.
    void replace(std::vector<ActionBarItem> items, std::optional<QString> hint);
    // Reports the selected item to `onSetDefault` (command) or `onPick`; the bar stays open.
    void pickSelected(bool command);
    // Closes quietly, without `onDismiss`.
    void hide();
    // Closes and tells the owner through `onDismiss`.
    void dismiss();
    bool isVisible() const;

    // Routes one key pressed without Control, Option or Command; false when the bar closed and the
    // key should reach the application.
    bool handleKey(quint16 code, const QString& characters, bool shift);
    // The key tap's decision for one event: true lets it through, false swallows it.
    bool tapEvent(const InputEvent& event);

    // The panel frame for a bar of `size` whose selected pill's middle lies `selectedCenter` below
    // the top of the pill list, beside `anchor`, kept within `visible`.
    static QRectF frame(QSizeF size, QRectF anchor, double selectedCenter, std::optional<QRectF> visible);

    OverlayPanel* panel() const { return panel_.get(); }
    bool hasKeyTap() const { return tap_ != nullptr; }
    bool hasFallbackKeyMonitor() const { return fallbackKeyMonitor_ != nullptr; }
    bool hasOutsideObservers() const { return mouseMonitor_ != nullptr || activationObserver_ != nullptr; }

    static constexpr double slideSeconds = 0.1;

private:
    void ensurePanel();
    void layout(std::optional<int> selected, bool animated);
    bool installTap();
    void removeTap();
    void installObservers();
    void removeObservers();
    void move(int delta);
    void close();
    static bool commandHeldForClick();

    KeyboardEvents& keyboard_;
    Workspace& workspace_;
    OverlayEnvironment environment_;
    ActionBarModel model_;
    std::unique_ptr<OverlayPanel> panel_;
    std::function<void(const ActionBarItem&)> onPick_;
    std::function<void()> onDismiss_;
    ObservationTokenPtr activationObserver_;
    ObservationTokenPtr mouseMonitor_;
    ObservationTokenPtr fallbackKeyMonitor_;
    std::unique_ptr<EventTap> tap_;
    QRectF anchor_;
    bool replacingItems_ = false;
    Subscription selectionObserver_;
    unsigned long long showing_ = 0;
    std::shared_ptr<ActionBarController*> self_;
};

} // namespace tazel
