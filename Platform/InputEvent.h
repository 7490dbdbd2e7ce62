#pragma once

#include <QString>

namespace tazel {

// Modifier flags of an input event, with the platform's bit values (64-bit event flags).
using EventFlags = quint64;

namespace EventFlag {
inline constexpr EventFlags capsLock = 0x10000;
inline constexpr EventFlags shift = 0x20000;
inline constexpr EventFlags control = 0x40000;
inline constexpr EventFlags option = 0x80000;
inline constexpr EventFlags command = 0x100000;
inline constexpr EventFlags function = 0x800000;
// Device-dependent bits that tell the left and right Command keys apart.
inline constexpr EventFlags leftCommandDevice = 0x8;
inline constexpr EventFlags rightCommandDevice = 0x10;
} // namespace EventFlag

// One keyboard or pointer event as monitors and taps see it.
struct InputEvent {
    // Numbered like the platform's event types, so that masks read the same (bit = 1 << type).
    enum class Type {
        leftMouseDown = 1,
        rightMouseDown = 3,
        keyDown = 10,
        keyUp = 11,
        flagsChanged = 12,
        scrollWheel = 22,
        otherMouseDown = 25,
    };

    Type type = Type::keyDown;
    quint16 keyCode = 0;       // virtual key code (keyboard events)
    EventFlags flags = 0;      // modifier flags
    qint64 sourceUserData = 0; // event field 42: the poster's origin tag, 0 for the user's input
    double timestamp = 0;      // seconds since system start-up
    QString characters;        // the text a key-down produces, when known

    bool isKey() const { return type == Type::keyDown || type == Type::keyUp || type == Type::flagsChanged; }
};

// A set of event types, bit (1 << type) per type, as the platform's event masks.
using EventMask = quint64;

constexpr EventMask eventMaskBit(InputEvent::Type type) {
    return EventMask{1} << static_cast<int>(type);
}

} // namespace tazel
