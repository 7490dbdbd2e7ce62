#pragma once

#include "TazelKit/Overlay/ActionBarModel.h"
#include "TazelKit/Overlay/OverlayShape.h"
#include "TazelKit/Support/Subscription.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace tazel {

class CommandPillButton;
class DisplayPreferences;

// The column of pills over an action bar model, inside a 12-point margin, redrawn on every change
// of the page. Picks and hovers go out through the callbacks with the pill's index.
class ActionBarView final : public QWidget, public OverlayOutline {
    Q_OBJECT
public:
    static constexpr int margin = 12;

    ActionBarView(const ActionBarModel& model, std::shared_ptr<const DisplayPreferences> preferences,
                  std::function<void(int)> onPick, std::function<void(int)> onHover,
                  QWidget* parent = nullptr);

    const std::vector<CommandPillButton*>& pills() const { return pills_; }

    inline static const QString defaultLabel = QStringLiteral("Text actions");
    inline static const QString keyboardHint = QStringLiteral(
        "Tab or Up and Down arrow keys to slide choices, Return to choose, Escape to go back or "
        "close. Choosing a mode does not edit text.");

    // The pills.
    std::vector<OverlayShape::RoundedRect> outline() const override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void render(const std::vector<ActionBarItem>& items, int selected,
                const std::optional<QString>& defaultID, const std::optional<QString>& hint);

    const ActionBarModel& model_;
    std::shared_ptr<const DisplayPreferences> preferences_;
    std::function<void(int)> onPick_;
    std::function<void(int)> onHover_;
    std::vector<CommandPillButton*> pills_;
    QSize size_;
    std::vector<Subscription> subscriptions_;
};

} // namespace tazel
