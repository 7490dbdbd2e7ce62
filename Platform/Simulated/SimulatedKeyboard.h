#pragma once

#include "Platform/KeyboardEvents.h"

#include <functional>
#include <memory>
#include <vector>

namespace tazel {

class SimulatedApp;
class SimulatedDesktop;
class SimulatedTextElement;

// The simulated keyboard. Every key event, synthetic or the user's, goes to the enabled key-down
// taps first (any of them may swallow it), then to the frontmost application, which applies it to
// its focused text field (select all, copy, cut, paste, undo, arrows with and without Shift,
// Command-Up/Down, delete, forward delete, typed characters), then to the global monitors, or to
// the local monitors when this program is frontmost. Shift with an arrow grows the selection
// outwards (left from its start, right from its end); Up and Down, with or without Command, go to
// the start and the end of the text.
class SimulatedKeyboard : public KeyboardEvents {
public:
    struct PostedKeystroke {
        quint16 keyCode;
        EventFlags flags;
        qint64 sourceUserData; // of the key-down event
        qint64 keyUpSourceUserData;
    };

    explicit SimulatedKeyboard(SimulatedDesktop& desktop);
    ~SimulatedKeyboard() override;

    bool postKeystroke(quint16 keyCode, EventFlags flags, qint64 sourceUserData) override;
    std::unique_ptr<EventTap> createKeyDownTap(TapCallback callback,
                                               std::function<void()> onDisabledBySystem) override;
    ObservationTokenPtr addGlobalMonitor(EventMask mask, MonitorCallback callback) override;
    ObservationTokenPtr addLocalMonitor(EventMask mask, LocalMonitorCallback callback) override;
    double secondsSinceLastInput() const override;

    // Every synthetic key press posted so far, in order.
    const std::vector<PostedKeystroke>& posted() const { return posted_; }
    void clearPosted() { posted_.clear(); }
    // Called after each synthetic key press has been applied (a clipboard manager reacting to a
    // copy, the user typing right after a paste).
    void setAfterKeystroke(std::function<void(const PostedKeystroke&)> hook) {
        afterKeystroke_ = std::move(hook);
    }
    // Makes key events impossible to create (posting then does nothing).
    void setEventsAvailable(bool available) { eventsAvailable_ = available; }
    // Makes tap creation fail (no permission).
    void setTapsAvailable(bool available) { tapsAvailable_ = available; }
    // The system switches every enabled tap off and tells it.
    void disableTapsBySystem();
    // How many key-down taps are enabled now.
    int enabledTaps() const;

    // Delivers one event as described above; `apply` performs the key on the focused field.
    void dispatch(const InputEvent& event);
    // Delivers a key the user typed into a real editor that mirrors the focused field: taps and
    // monitors see it as above, but the field is left to the editor. False when a tap or a local
    // monitor swallowed it (the editor must then not take it either).
    bool dispatchTyped(const InputEvent& event);

    struct Tap;
    struct Monitor;

private:
    bool deliver(const InputEvent& event, bool applyToField);
    void applyKey(const InputEvent& event);
    void applyKey(SimulatedApp& app, const InputEvent& event);
    void remove(const std::shared_ptr<Monitor>& monitor);

    SimulatedDesktop& desktop_;
    std::vector<PostedKeystroke> posted_;
    std::function<void(const PostedKeystroke&)> afterKeystroke_;
    bool eventsAvailable_ = true;
    bool tapsAvailable_ = true;
    std::vector<std::weak_ptr<Tap>> taps_;
    std::vector<std::shared_ptr<Monitor>> monitors_;
};

// Virtual key codes of the simulated keyboard (the platform's values).
namespace SimulatedKey {
inline constexpr quint16 a = 0, c = 8, v = 9, x = 7, z = 6;
inline constexpr quint16 returnKey = 36, tab = 48, space = 49, deleteKey = 51, escape = 53;
inline constexpr quint16 forwardDelete = 117, home = 115, end = 119, pageUp = 116, pageDown = 121;
inline constexpr quint16 leftArrow = 123, rightArrow = 124, downArrow = 125, upArrow = 126;
// The key code the user's typing of one character produces (letters and digits mapped, others 0).
quint16 forCharacter(QChar character);
} // namespace SimulatedKey

} // namespace tazel
