/*
 * Carries each simulated key event past the enabled taps, into the focused field of the frontmost
 * application and on to the monitors, stopping where a callback swallows it. dispatch and
 * dispatchTyped share deliver and differ in whether the key may change the field. The edit runs
 * through two applyKey steps: the first chooses the application and may postpone the key, the
 * second reads the field and acts on it. Callbacks can change the tap and monitor lists while an
 * event is under way, so deliver walks copies of them.
 */
#include "Platform/Simulated/SimulatedKeyboard.h"

#include "Platform/Simulated/SimulatedDesktop.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace tazel {

// State shared by the caller's handle, which owns it, and the keyboard, which refers to it weakly.
// It starts disabled, so a new tap sees nothing until setEnabled(true).
struct SimulatedKeyboard::Tap {
    TapCallback callback;
    std::function<void()> onDisabledBySystem;
    bool enabled = false;
};

namespace {

// The caller's handle of a tap; the keyboard keeps only a weak view, so dropping the handle
// removes the tap.
class SimulatedEventTap : public EventTap {
public:
    explicit SimulatedEventTap(std::shared_ptr<SimulatedKeyboard::Tap> tap) : tap_(std::move(tap)) {}
    void setEnabled(bool enabled) override { tap_->enabled = enabled; }
    bool isEnabled() const override { return tap_->enabled; }

private:
    std::shared_ptr<SimulatedKeyboard::Tap> tap_;
};

} // namespace

// `local` decides which callback is filled: addLocalMonitor sets localCallback, addGlobalMonitor
// sets global, and the other stays empty.
struct SimulatedKeyboard::Monitor {
    bool local;
    EventMask mask;
    MonitorCallback global;
    LocalMonitorCallback localCallback;
    bool removed = false; // its token is gone: not even the event being delivered reaches it
};

namespace SimulatedKey {

// Letters are looked up by their distance from 'a' after lowercasing: 'C' becomes 'c', index 2,
// code 8, which is SimulatedKey::c. The fallback 0 is also the code of the letter a.
quint16 forCharacter(QChar character) {
    static constexpr quint16 letters[26] = {0,  11, 8,  2,  14, 3, 5,  4,  34, 38, 40, 37, 46,
                                            45, 31, 35, 12, 15, 1, 17, 32, 9,  13, 7,  16, 6};
    static constexpr quint16 digits[10] = {29, 18, 19, 20, 21, 23, 22, 26, 28, 25};
    const char16_t unit = character.toLower().unicode();
    if (unit >= u'a' && unit <= u'z') {
        return letters[unit - u'a'];
    }
    if (unit >= u'0' && unit <= u'9') {
        return digits[unit - u'0'];
    }
    if (unit == u' ') {
        return space;
    }
    if (unit == u'\n') {
        return returnKey;
    }
    return 0;
}

} // namespace SimulatedKey

namespace {

// The UTF-16 position one user-perceived character before or after `position`.
qsizetype step(const QString& text, qsizetype position, bool forward) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(position);
    const qsizetype next = forward ? finder.toNextBoundary() : finder.toPreviousBoundary();
    // The finder answers -1 when no boundary is left, so at either end of the text the position
    // stays put. Elsewhere a surrogate pair is crossed whole: from 1 to 3, not to 2.
    return next < 0 ? position : next;
}

} // namespace

SimulatedKeyboard::SimulatedKeyboard(SimulatedDesktop& desktop) : desktop_(desktop) {
}

SimulatedKeyboard::~SimulatedKeyboard() = default;

// Returns false, with nothing recorded, when events are unavailable. Otherwise it returns true
// even if a tap swallowed the key, because the result of the delivery is not passed on.
bool SimulatedKeyboard::postKeystroke(quint16 keyCode, EventFlags flags, qint64 sourceUserData) {
    desktop_.settle();
    if (!eventsAvailable_) {
        return false;
    }
    const PostedKeystroke posted{keyCode, flags, sourceUserData, sourceUserData};
    // Recorded before delivery, so a callback that looks at posted() already finds this press. The
    // hook below gets the local copy, which clearPosted cannot affect.
    posted_.push_back(posted);
    InputEvent event{InputEvent::Type::keyDown, keyCode, flags, sourceUserData, desktop_.now(), {}};
    dispatch(event);
    event.type = InputEvent::Type::keyUp;
    dispatch(event);
    if (afterKeystroke_) {
        afterKeystroke_(posted);
    }
    return true;
}

std::unique_ptr<EventTap> SimulatedKeyboard::createKeyDownTap(TapCallback callback,
                                                              std::function<void()> onDisabledBySystem) {
    if (!tapsAvailable_) {
        return nullptr;
    }
    auto tap = std::make_shared<Tap>();
    tap->callback = std::move(callback);
    tap->onDisabledBySystem = std::move(onDisabledBySystem);
    // Dropped handles leave expired entries behind; they are cleared out here, when the next tap
    // is made.
    std::erase_if(taps_, [](const auto& weak) { return weak.expired(); });
    taps_.push_back(tap);
    return std::make_unique<SimulatedEventTap>(std::move(tap));
}

ObservationTokenPtr SimulatedKeyboard::addGlobalMonitor(EventMask mask, MonitorCallback callback) {
    auto monitor = std::make_shared<Monitor>(Monitor{false, mask, std::move(callback), {}});
    monitors_.push_back(monitor);
    std::weak_ptr<Monitor> weak = monitor;
    // The token's action holds the monitor weakly but the keyboard by a bare `this`, so the
    // keyboard must outlive the token.
    return std::make_unique<ObservationToken>([this, weak] { remove(weak.lock()); });
}

ObservationTokenPtr SimulatedKeyboard::addLocalMonitor(EventMask mask, LocalMonitorCallback callback) {
    auto monitor = std::make_shared<Monitor>(Monitor{true, mask, {}, std::move(callback)});
    monitors_.push_back(monitor);
    std::weak_ptr<Monitor> weak = monitor;
    return std::make_unique<ObservationToken>([this, weak] { remove(weak.lock()); });
}

void SimulatedKeyboard::remove(const std::shared_ptr<Monitor>& monitor) {
    if (monitor) {
        // Erasing alone would not be enough: deliver walks a copy of the list, which still holds
        // this monitor, and checks the flag before each call.
        monitor->removed = true;
        std::erase(monitors_, monitor);
    }
}

double SimulatedKeyboard::secondsSinceLastInput() const {
    desktop_.settle();
    return desktop_.now() - desktop_.lastUserInput();
}

int SimulatedKeyboard::enabledTaps() const {
    return static_cast<int>(std::count_if(taps_.begin(), taps_.end(), [](const auto& weak) {
        const auto tap = weak.lock();
        return tap && tap->enabled;
    }));
}

void SimulatedKeyboard::disableTapsBySystem() {
    for (const auto& weak : taps_) {
        if (const auto tap = weak.lock(); tap && tap->enabled) {
            // Switched off before the callback runs, so a callback that enables its tap again has
            // the last word.
            tap->enabled = false;
            if (tap->onDisabledBySystem) {
                tap->onDisabledBySystem();
            }
        }
    }
}

void SimulatedKeyboard::dispatch(const InputEvent& event) {
    deliver(event, true);
}

bool SimulatedKeyboard::dispatchTyped(const InputEvent& event) {
    return deliver(event, false);
}

// Returns false once a tap or a local monitor swallows the event. Key-up events skip the taps, and
// when this program is frontmost no field is touched here.
bool SimulatedKeyboard::deliver(const InputEvent& event, bool applyToField) {
    if (event.type == InputEvent::Type::keyDown) {
        const auto taps = taps_; // a callback may create or drop taps
        for (const auto& weak : taps) {
            const auto tap = weak.lock();
            if (tap && tap->enabled && tap->callback && !tap->callback(event)) {
                return false; // swallowed
            }
        }
    }
    // Looked up after the taps have run, so a tap callback that brings another application forward
    // changes where the key goes.
    const auto front = desktop_.frontmost();
    const bool ownProgram = front && front->processIdentifier() == desktop_.workspace().currentProcessId();
    if (front && !ownProgram && applyToField) {
        applyKey(event);
    }
    // A monitor added by a callback is not in this copy and first sees the next event.
    const auto monitors = monitors_;
    for (const auto& monitor : monitors) {
        // Local monitors need this program in front; global ones run in the other cases, including
        // when no application is frontmost.
        if (monitor->removed || (monitor->mask & eventMaskBit(event.type)) == 0 ||
            monitor->local != ownProgram) {
            continue;
        }
        if (monitor->local) {
            if (monitor->localCallback && !monitor->localCallback(event)) {
                return false;
            }
        } else if (monitor->global) {
            monitor->global(event);
        }
    }
    return true;
}

void SimulatedKeyboard::applyKey(const InputEvent& event) {
    if (event.type != InputEvent::Type::keyDown) {
        return;
    }
    const auto app = desktop_.frontmost();
    if (!app) {
        return;
    }
    if (app->quirks.keyDelay > 0) {
        // A slow editor: the key reaches its field later, against what field and clipboard hold then.
        desktop_.schedule(app->quirks.keyDelay, [this, weak = std::weak_ptr<SimulatedApp>(app), event] {
            // The key stays with the application that was in front when it was pressed, even if
            // another has come forward since. If that one has terminated, the key is lost.
            if (const auto late = weak.lock(); late && !late->isTerminated()) {
                applyKey(*late, event);
            }
        });
        return;
    }
    applyKey(*app, event);
}

void SimulatedKeyboard::applyKey(SimulatedApp& target, const InputEvent& event) {
    const auto app = target.shared_from_this();
    const auto field = app->focusedTextElement();
    if (!field) {
        return;
    }
    const QString text = field->text();
    const TextRange selection = field->selection();
    const bool command = event.flags & EventFlag::command;
    const bool shift = event.flags & EventFlag::shift;
    auto copy = [&] {
        // A refused copy leaves the clipboard as it was, and the false result keeps cut from
        // deleting text that was not saved.
        if (field->isSecure() || app->quirks.ignoresCopy || selection.isEmpty()) {
            return false;
        }
        PasteboardItem item;
        item.setString(PasteboardType::string, text.mid(selection.location, selection.length));
        // writeItems appends and does not raise the change count, so the old items must be cleared
        // first.
        desktop_.pasteboard().clearContents();
        desktop_.pasteboard().writeItems({item});
        return true;
    };
    // Moves the selection's moving end to `target`, keeping the other end when extending.
    auto moveTo = [&](qsizetype target, bool extend) {
        if (!extend) {
            field->setSelection({target, 0});
            return;
        }
        // With 3 to 7 selected, a target of 2 keeps the end 7 and gives {2, 5}; a target of 8
        // keeps the start 3 and gives {3, 5}.
        const qsizetype anchor = target < selection.location ? selection.end() : selection.location;
        field->setSelection({std::min(anchor, target), std::abs(target - anchor)});
    };
    // Every path in this block returns, so a key held with Command never falls through to plain
    // arrows, deletion or typing.
    if (command) {
        switch (event.keyCode) {
        case SimulatedKey::a:
            field->setSelection({0, text.size()});
            return;
        case SimulatedKey::c:
            copy();
            return;
        case SimulatedKey::x:
            if (copy()) {
                field->replace(selection, {}, true);
            }
            return;
        case SimulatedKey::v:
            if (!app->quirks.ignoresPaste) {
                // The clipboard is read when the key is applied, so a delayed paste inserts what
                // it holds by then. Without a string on it, nothing changes.
                if (const auto pasted = desktop_.pasteboard().string()) {
                    field->replace(selection, *pasted, true);
                }
            }
            return;
        case SimulatedKey::z:
            field->undo();
            return;
        case SimulatedKey::upArrow:
            moveTo(0, shift);
            return;
        case SimulatedKey::downArrow:
            moveTo(text.size(), shift);
            return;
        default:
            return;
        }
    }
    if (event.flags & (EventFlag::control | EventFlag::option)) {
        return;
    }
    switch (event.keyCode) {
    case SimulatedKey::leftArrow:
        // A plain arrow on a selection only collapses it: with 3 to 7 selected, left gives 3 and
        // right gives 7. The quirk swaps the two.
        if (!shift && !selection.isEmpty()) {
            const bool backwards = app->quirks.arrowsCollapseSelectionBackwards;
            field->setSelection({backwards ? selection.end() : selection.location, 0});
        } else {
            moveTo(step(text, selection.location, false), shift);
        }
        return;
    case SimulatedKey::rightArrow:
        if (!shift && !selection.isEmpty()) {
            const bool backwards = app->quirks.arrowsCollapseSelectionBackwards;
            field->setSelection({backwards ? selection.location : selection.end(), 0});
        } else {
            moveTo(step(text, selection.end(), true), shift);
        }
        return;
    case SimulatedKey::upArrow:
        moveTo(0, shift);
        return;
    case SimulatedKey::downArrow:
        moveTo(text.size(), shift);
        return;
    case SimulatedKey::deleteKey:
        if (!selection.isEmpty()) {
            field->replace(selection, {}, true);
        } else if (selection.location > 0) {
            // Removes a whole user-perceived character: with the caret at 3 after a two-unit
            // character, start is 1 and {1, 2} goes.
            const qsizetype start = step(text, selection.location, false);
            field->replace({start, selection.location - start}, {}, true);
        }
        return;
    case SimulatedKey::forwardDelete:
        if (!selection.isEmpty()) {
            field->replace(selection, {}, true);
        } else if (selection.location < text.size()) {
            const qsizetype end = step(text, selection.location, true);
            field->replace({selection.location, end - selection.location}, {}, true);
        }
        return;
    default:
        // Events built by postKeystroke carry no characters, so a posted letter without Command
        // types nothing.
        if (!event.characters.isEmpty()) {
            field->typeText(event.characters);
        }
        return;
    }
}

} // namespace tazel
