/*
 * Shows a bar of actions beside an anchor and turns keys and clicks into a pick, a new default or
 * a dismissal. show fills the model, places the panel and installs a key tap, or a plain key
 * monitor when no tap can be made; observers for outside clicks and activations follow one event
 * loop turn later. Keys arrive in tapEvent, which decides whether they go on to the focused
 * application, and handleKey acts on them. Changes of selection come back through the model's
 * observer, which moves the panel. Callbacks reach the controller through a weak pointer to a
 * shared cell that the destructor empties.
 */
#include "TazelKit/Overlay/ActionBarController.h"

#include "TazelKit/Overlay/ActionBarTrack.h"
#include "TazelKit/Overlay/ActionBarView.h"
#include "TazelKit/Overlay/ScreenLookup.h"
#include "TazelKit/Support/Log.h"

#include <QGuiApplication>
#include <QTimer>

#include <algorithm>

namespace tazel {

namespace {

// Smallest gap, in points, between the panel and the edges of the screen's visible area.
constexpr double edgeInset = 4;
constexpr int margin = ActionBarView::margin;

namespace Key {
inline constexpr quint16 returnKey = 36, keypadEnter = 76, tab = 48, escape = 53;
inline constexpr quint16 leftArrow = 123, rightArrow = 124, downArrow = 125, upArrow = 126;
} // namespace Key

// The keys the bar takes while it shows, alone and with Shift, Command or both.
std::vector<KeyboardShortcut> swallowedKeys() {
    // Eight keys with four flag sets make 32 entries. Combinations with Control or Option are
    // absent because tapEvent passes those on.
    std::vector<KeyboardShortcut> keys;
    for (const quint16 code : {Key::returnKey, Key::keypadEnter, Key::leftArrow, Key::rightArrow,
                               Key::downArrow, Key::upArrow, Key::tab, Key::escape}) {
        for (const EventFlags flags :
             {EventFlags{0}, EventFlag::shift, EventFlag::command, EventFlag::command | EventFlag::shift}) {
            keys.push_back(KeyboardShortcut{code, flags});
        }
    }
    return keys;
}

// Holds the same eight codes as swallowedKeys, and the two must change together. Any other key
// with Command goes to the focused application and leaves the bar open.
bool isBarKeyWithCommand(quint16 code) {
    switch (code) {
    case Key::returnKey:
    case Key::keypadEnter:
    case Key::leftArrow:
    case Key::rightArrow:
    case Key::downArrow:
    case Key::upArrow:
    case Key::tab:
    case Key::escape:
        return true;
    default:
        return false;
    }
}

} // namespace

ActionBarController::ActionBarController(KeyboardEvents& keyboard, Workspace& workspace,
                                         OverlayEnvironment environment)
    : keyboard_(keyboard)
    , workspace_(workspace)
    , environment_(std::move(environment))
    , self_(std::make_shared<ActionBarController*>(this)) {
    // The change arrives before the model stores it: lay out for the index it carries. The first
    // call is the current value, which needs no layout.
    bool current = true;
    selectionObserver_ = model_.selected.subscribe([this, current](const int& index) mutable {
        // While show or replace swaps the contents, items and selection may not match, so no
        // layout is made until both are set.
        if (std::exchange(current, false) || replacingItems_) {
            return;
        }
        layout(index, isVisible());
    });
}

// The cell is emptied first, so a callback that runs during the teardown finds no controller.
ActionBarController::~ActionBarController() {
    *self_ = nullptr;
    removeTap();
    removeObservers();
}

bool ActionBarController::isVisible() const {
    return panel_ && panel_->isVisible();
}

QRectF ActionBarController::frame(QSizeF size, QRectF anchor, double selectedCenter,
                                  std::optional<QRectF> visible) {
    const double w = size.width();
    const double h = size.height();
    // y grows upwards: the pill list begins 12 points below the panel's top edge.
    double x = anchor.right() - 7;
    // Puts the centre of the selected pill level with the centre of the anchor. With a height of
    // 124, a margin of 12, an anchor centre of 500 and a selected centre of 50, y is 438; the top
    // edge is then 562, and the pill's centre lies 62 below it, at 500.
    double y = anchor.center().y() - h + margin + selectedCenter;
    if (visible) {
        x = std::min(std::max(x, visible->left() + edgeInset), visible->right() - w - edgeInset);
        // As y grows upwards, top() is the screen's lower edge here. That limit is applied last,
        // so a panel too tall for the screen keeps its lower edge visible.
        y = std::max(std::min(y, visible->bottom() - h - edgeInset), visible->top() + edgeInset);
    }
    return QRectF(x, y, w, h);
}

// The panel is made on first use and kept; closing only takes it off the screen.
void ActionBarController::ensurePanel() {
    if (panel_) {
        return;
    }
    panel_ = std::make_unique<OverlayPanel>(OverlayPanel::Input::clickable, environment_.compositing);
    std::weak_ptr<ActionBarController*> weak = self_;
    auto onPick = [weak](int index) {
        const auto self = weak.lock();
        if (!self || !*self) {
            return;
        }
        ActionBarController& bar = **self;
        // The index comes from the view, so it is checked against the items the model holds now.
        // The selection is set first because pickSelected reads it from there.
        if (index >= 0 && index < static_cast<int>(bar.model_.items.value().size())) {
            bar.model_.selected.set(index);
            bar.pickSelected(commandHeldForClick());
        }
    };
    // Hovering only changes the pill's look.
    panel_->setContent(std::make_unique<ActionBarView>(model_, environment_.preferences, onPick, [](int) {}));
}

void ActionBarController::show(std::optional<QRectF> anchor, std::optional<QString> hint,
                               std::vector<ActionBarItem> items,
                               std::function<void(const ActionBarItem&)> onPick,
                               std::function<void()> onDismiss) {
    // Also removes a fallback key monitor left from an earlier showing, so this has to come before
    // a new one is installed.
    removeObservers();
    // Without an anchor, a rectangle 1 wide and 24 high centred on the mouse stands in.
    anchor_ = anchor.value_or([&] {
        const QPointF mouse = environment_.screens->mouseLocation();
        return QRectF(mouse.x(), mouse.y() - 12, 1, 24);
    }());
    // Showing again over an open bar replaces both callbacks; the earlier onDismiss is not run.
    onPick_ = std::move(onPick);
    onDismiss_ = std::move(onDismiss);

    replacingItems_ = true;
    int selected = 0;
    // The search must finish before the items are moved into the model. An unknown default selects
    // the first item.
    if (const auto& defaultID = model_.defaultItemID.value()) {
        const auto it = std::find_if(items.begin(), items.end(),
                                     [&](const ActionBarItem& item) { return item.id == *defaultID; });
        selected = it == items.end() ? 0 : static_cast<int>(it - items.begin());
    }
    model_.items.set(std::move(items));
    model_.selected.set(selected);
    model_.hint.set(std::move(hint));
    replacingItems_ = false;

    ensurePanel();
    layout(std::nullopt, false);
    const bool tapped = installTap();
    panel_->orderFront();
    if (!tapped) {
        std::weak_ptr<ActionBarController*> weak = self_;
        // This monitor only observes, so it cannot keep keys from the application. Any key without
        // Control, Option or Command therefore closes the bar, arrows and Return included.
        fallbackKeyMonitor_ = keyboard_.addGlobalMonitor(
            eventMaskBit(InputEvent::Type::keyDown), [weak](const InputEvent& event) {
                const auto self = weak.lock();
                if (!self || !*self) {
                    return;
                }
                // Keys the program itself sends carry this tag and must not close the bar.
                if ((*self)->ownOriginTag && event.sourceUserData == *(*self)->ownOriginTag) {
                    return;
                }
                if ((event.flags & (EventFlag::control | EventFlag::option | EventFlag::command)) == 0) {
                    (*self)->dismiss();
                }
            });
    }
    // Outside clicks and activations count from the next turn on, not the gesture that opened it.
    const unsigned long long showing = ++showing_;
    std::weak_ptr<ActionBarController*> weak = self_;
    QTimer::singleShot(0, panel_.get(), [weak, showing] {
        const auto self = weak.lock();
        // The counter changes on each show and close, so a turn queued for an earlier showing
        // installs nothing.
        if (self && *self && (*self)->showing_ == showing) {
            (*self)->installObservers();
        }
    });
}

// Swaps the contents of an open bar, keeping its callbacks, tap and observers. The selection goes
// to the first item, whatever the default is.
void ActionBarController::replace(std::vector<ActionBarItem> items, std::optional<QString> hint) {
    replacingItems_ = true;
    model_.items.set(std::move(items));
    model_.selected.set(0);
    model_.hint.set(std::move(hint));
    replacingItems_ = false;
    layout(std::nullopt, false);
}

void ActionBarController::pickSelected(bool command) {
    const auto& items = model_.items.value();
    const int selected = model_.selected.value();
    if (selected < 0 || selected >= static_cast<int>(items.size())) {
        return;
    }
    // Copied because the callback may replace the model's items while it still uses this one.
    // Neither branch closes the bar itself.
    const ActionBarItem item = items[static_cast<size_t>(selected)];
    if (command) {
        if (onSetDefault) {
            onSetDefault(item);
        }
    } else if (onPick_) {
        onPick_(item);
    }
}

// Ends the showing without telling the owner; dismiss is the variant that runs onDismiss.
void ActionBarController::close() {
    ++showing_;
    removeObservers();
    removeTap();
    if (panel_) {
        panel_->orderOut();
    }
    onPick_ = nullptr;
    onDismiss_ = nullptr;
}

void ActionBarController::hide() {
    close();
}

void ActionBarController::dismiss() {
    // Taken out before close clears it and run last, so the callback may show the bar again
    // without close undoing that. A second dismiss finds nothing to run.
    auto onDismiss = std::exchange(onDismiss_, nullptr);
    close();
    if (onDismiss) {
        onDismiss();
    }
}

void ActionBarController::layout(std::optional<int> selected, bool animated) {
    if (!panel_) {
        return;
    }
    const ActionBarTrack track(model_.items.value());
    const QSizeF size(track.width() + 2 * margin, track.height() + 2 * margin);
    // The observer passes the new index because the model still holds the old one at that moment.
    const int index = selected.value_or(model_.selected.value());
    const auto screen = ScreenLookup::containing(*environment_.screens, anchor_.center());
    const QRectF target = frame(size, anchor_, track.center(index),
                                screen ? std::optional<QRectF>(screen->visibleFrame) : std::nullopt);
    // Slides only when the panel keeps its size; a resize, a first placement or reduced motion
    // makes it jump.
    const bool slide = animated && panel_->frame() && panel_->frame()->size() == size &&
                       !environment_.preferences->reduceMotion();
    panel_->setFrame(target, slide ? slideSeconds : 0);
}

bool ActionBarController::installTap() {
    if (tap_) {
        return true;
    }
    std::weak_ptr<ActionBarController*> weak = self_;
    tap_ = keyboard_.createKeyDownTap(
        [weak](const InputEvent& event) {
            const auto self = weak.lock();
            return self && *self ? (*self)->tapEvent(event) : true;
        },
        [weak] {
            // Switched off by the system (too slow, or user input): switch it back on.
            const auto self = weak.lock();
            if (self && *self && (*self)->tap_) {
                (*self)->tap_->setEnabled(true);
            }
        });
    if (!tap_) {
        qCInfo(Log::overlay) << "Action bar: no event tap available; falling back to key status";
        return false;
    }
    tap_->setSwallowedKeys(swallowedKeys());
    tap_->setEnabled(true);
    return true;
}

void ActionBarController::removeTap() {
    if (tap_) {
        tap_->setEnabled(false);
        tap_.reset();
    }
}

void ActionBarController::installObservers() {
    // The panel may have closed since this was queued, and a second set of observers is never
    // added to an existing one.
    if (!isVisible() || hasOutsideObservers()) {
        return;
    }
    std::weak_ptr<ActionBarController*> weak = self_;
    const auto dismissLater = [weak] {
        const auto self = weak.lock();
        if (self && *self) {
            (*self)->dismiss();
        }
    };
    activationObserver_ = workspace_.observeActivation([dismissLater](const AppRef&) { dismissLater(); });
    const EventMask clicks = eventMaskBit(InputEvent::Type::leftMouseDown) |
                             eventMaskBit(InputEvent::Type::rightMouseDown) |
                             eventMaskBit(InputEvent::Type::otherMouseDown);
    mouseMonitor_ = keyboard_.addGlobalMonitor(clicks, [dismissLater](const InputEvent&) { dismissLater(); });
}

void ActionBarController::removeObservers() {
    activationObserver_.reset();
    mouseMonitor_.reset();
    fallbackKeyMonitor_.reset();
}

// Returns true to let the key go on to the focused application and false to keep it. The program's
// own tagged keys leave before onKeyInput, which thus hears only other keys, including those
// passed on below.
bool ActionBarController::tapEvent(const InputEvent& event) {
    if (event.type != InputEvent::Type::keyDown || !isVisible()) {
        return true;
    }
    if (ownOriginTag && event.sourceUserData == *ownOriginTag) {
        return true;
    }
    if (onKeyInput) {
        onKeyInput();
    }
    const bool shift = (event.flags & EventFlag::shift) != 0;
    if ((event.flags & (EventFlag::control | EventFlag::option)) != 0) {
        return true;
    }
    if ((event.flags & EventFlag::command) != 0) {
        if (!isBarKeyWithCommand(event.keyCode)) {
            return true;
        }
        if (event.keyCode == Key::returnKey || event.keyCode == Key::keypadEnter) {
            // Command with Return makes the selected item the default instead of running it. The
            // other bar keys act the same with or without Command.
            pickSelected(true);
        } else {
            handleKey(event.keyCode, event.characters, shift);
        }
        return false;
    }
    return !handleKey(event.keyCode, event.characters, shift);
}

bool ActionBarController::handleKey(quint16 code, const QString&, bool shift) {
    switch (code) {
    case Key::rightArrow:
    case Key::downArrow:
        move(1);
        return true;
    case Key::upArrow:
    case Key::leftArrow:
        move(-1);
        return true;
    case Key::tab:
        move(shift ? -1 : 1);
        return true;
    case Key::returnKey:
    case Key::keypadEnter:
        pickSelected(false);
        return true;
    case Key::escape:
        // onEscape may use the key itself by returning true; the bar then stays open.
        if (!onEscape || !onEscape()) {
            dismiss();
        }
        return true;
    default:
        // Any other key closes the bar and is passed on, so typing continues in the field without
        // losing a character.
        dismiss();
        return false;
    }
}

void ActionBarController::move(int delta) {
    const int count = static_cast<int>(model_.items.value().size());
    if (count == 0) {
        return;
    }
    // Adding count keeps the sum from going negative, so the selection wraps: with 5 items, moving
    // -1 from 0 gives 4, and +1 from 4 gives 0.
    model_.selected.set((model_.selected.value() + delta + count) % count);
}

bool ActionBarController::commandHeldForClick() {
    // The Super key plays the part of Command on this desktop.
    return QGuiApplication::keyboardModifiers().testFlag(Qt::MetaModifier);
}

} // namespace tazel
