#pragma once

#include "Platform/InputEvent.h"
#include "Platform/KeyboardEvents.h"

namespace tazel {

// Posts one press and release of a key with modifier flags.
class KeystrokeSender {
public:
    virtual ~KeystrokeSender() = default;
    virtual void post(quint16 key, EventFlags flags) = 0;
};

// Posts through the window system's keyboard events. Every event it posts carries the program's
// origin tag in field 42 (source user data), so that the program's own taps and monitors can
// tell its key presses from the user's.
class CGKeystrokeSender : public KeystrokeSender {
public:
    // The origin tag: the four characters "Tazl".
    static constexpr qint64 eventMarker = 0x54617A6C;

    explicit CGKeystrokeSender(KeyboardEvents& keyboard) : keyboard_(keyboard) {}

    // Key down then key up, no pause between; nothing when the events cannot be made.
    void post(quint16 key, EventFlags flags) override { keyboard_.postKeystroke(key, flags, eventMarker); }

    // Whether an event came from this program.
    static bool isOwnEvent(const InputEvent& event) { return event.sourceUserData == eventMarker; }

private:
    KeyboardEvents& keyboard_;
};

} // namespace tazel
