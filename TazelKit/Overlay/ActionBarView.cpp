/*
 * Rebuilds a column of pill buttons when a property of the model announces a change. Each
 * subscription hands the incoming value, with the stored values of the other three, to one render
 * pass, which replaces the buttons, places them and resizes the view. Clicks and hovers travel
 * back as indexes through the two callbacks, whose owner may change the model and so start another
 * pass. Painting adds only the shadows, since the buttons draw themselves.
 */
#include "TazelKit/Overlay/ActionBarView.h"

#include "TazelKit/Overlay/ActionBarTrack.h"
#include "TazelKit/Overlay/ActionPill.h"
#include "TazelKit/Overlay/CommandPillFace.h"
#include "TazelKit/Overlay/TazelPalette.h"

#include <QPainter>

#include <cmath>

namespace tazel {

ActionBarView::ActionBarView(const ActionBarModel& model,
                             std::shared_ptr<const DisplayPreferences> preferences,
                             std::function<void(int)> onPick, std::function<void(int)> onHover,
                             QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , preferences_(std::move(preferences))
    , onPick_(std::move(onPick))
    , onHover_(std::move(onHover)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleDescription(keyboardHint);
    // Each change arrives before the model stores it: draw from the new value and the others as
    // they stand.
    subscriptions_.push_back(model_.items.subscribe([this](const std::vector<ActionBarItem>& items) {
        render(items, model_.selected.value(), model_.defaultItemID.value(), model_.hint.value());
    }));
    subscriptions_.push_back(model_.selected.subscribe([this](const int& selected) {
        render(model_.items.value(), selected, model_.defaultItemID.value(), model_.hint.value());
    }));
    subscriptions_.push_back(model_.defaultItemID.subscribe([this](const std::optional<QString>& id) {
        render(model_.items.value(), model_.selected.value(), id, model_.hint.value());
    }));
    subscriptions_.push_back(model_.hint.subscribe([this](const std::optional<QString>& hint) {
        render(model_.items.value(), model_.selected.value(), model_.defaultItemID.value(), hint);
    }));
}

void ActionBarView::render(const std::vector<ActionBarItem>& items, int selected,
                           const std::optional<QString>& defaultID, const std::optional<QString>& hint) {
    // A pass may start inside a click or hover handler of one of these pills, so deletion waits
    // for the event loop; hiding takes them off the screen meanwhile.
    for (CommandPillButton* pill : pills_) {
        pill->hide();
        pill->deleteLater();
    }
    pills_.clear();
    const ActionBarTrack track(items);
    const double width = track.width();
    for (size_t i = 0; i < items.size(); ++i) {
        const ActionBarItem& item = items[i];
        ActionPill::Look look;
        look.isMode = item.id.startsWith(u"mode:");
        look.isDefault = defaultID && *defaultID == item.id;
        look.selected = static_cast<int>(i) == selected;
        auto pill = ActionPill::make(item, look, width, preferences_);
        const int index = static_cast<int>(i);
        pill->onHover = [this, index] {
            if (onHover_) {
                onHover_(index);
            }
        };
        connect(pill.get(), &QAbstractButton::clicked, this, [this, index] {
            if (onPick_) {
                onPick_(index);
            }
        });
        // From here the view owns the pill as its parent, which is why the unique_ptr is released
        // below. Reparenting leaves a widget hidden, hence the later show().
        pill->setParent(this);
        // Pill 2 starts at 12 + 26 * 2 = 64, so its middle is at 75: the margin plus the track's
        // centre of 63.
        pill->setGeometry(margin,
                          margin + static_cast<int>(std::lround(
                                       (ActionBarTrack::rowHeight + ActionBarTrack::spacing) * index)),
                          static_cast<int>(std::lround(width)), static_cast<int>(ActionBarTrack::rowHeight));
        pill->show();
        pills_.push_back(pill.release());
    }
    // Three pills are 74 high, which makes the view 98 high with both margins.
    size_ = QSize(static_cast<int>(std::lround(width)) + 2 * margin,
                  static_cast<int>(std::lround(track.height())) + 2 * margin);
    setFixedSize(size_);
    setAccessibleName(hint ? *hint : defaultLabel);
    update();
}

QSize ActionBarView::sizeHint() const {
    return size_;
}

std::vector<OverlayShape::RoundedRect> ActionBarView::outline() const {
    std::vector<OverlayShape::RoundedRect> pills;
    for (const CommandPillButton* pill : pills_) {
        // geometry() is relative to this view, so the rectangles already include the margin.
        pills.push_back({QRectF(pill->geometry()), CommandPillFace::cornerRadius});
    }
    return pills;
}

void ActionBarView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Qt paints a parent before its children, so the shadows end up beneath the pills.
    for (const CommandPillButton* pill : pills_) {
        paintSoftShadow(painter, QRectF(pill->geometry()), CommandPillFace::cornerRadius,
                        TazelPalette::shadow(), 0.07, 2, QPointF(0, 1));
    }
}

} // namespace tazel
