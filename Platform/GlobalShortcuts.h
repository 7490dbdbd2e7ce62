#pragma once

#include "Platform/InputEvent.h"
#include "Platform/ObservationToken.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tazel {

// A recorded key combination: a virtual key code and its modifier flags (Shift, Control, Option,
// Command only).
struct KeyboardShortcut {
    quint16 keyCode = 0;
    EventFlags modifiers = 0;

    // The modifier flags a shortcut keeps.
    static constexpr EventFlags modifierMask =
        EventFlag::shift | EventFlag::control | EventFlag::option | EventFlag::command;

    // The text shown to the user, in this desktop's words and Qt's portable order:
    // "Super+Ctrl+Alt+Shift+Space" (Command is Ctrl, Control is Super, Option is Alt).
    QString displayText() const;

    friend bool operator==(const KeyboardShortcut&, const KeyboardShortcut&) = default;
};

// Named global shortcuts: each name has an optional default, the shortcut recorded for it is kept
// in the user defaults (under `storageKey(name)`), and handlers run on the main thread when its
// key goes down or up anywhere on the desktop. The recorder control of the settings sets the
// shortcuts; while it has keyboard focus `isRecorderFocused` is true.
class GlobalShortcuts {
public:
    using Handler = std::function<void()>;

    virtual ~GlobalShortcuts() = default;

    // Makes a name known with its default shortcut (used while nothing is recorded for it).
    virtual void define(const QString& name, std::optional<KeyboardShortcut> defaultShortcut) = 0;
    // The shortcut in effect for a name: the recorded one, else its default; none when cleared.
    virtual std::optional<KeyboardShortcut> shortcut(const QString& name) const = 0;
    // Records a shortcut for a name, or clears it (none), and saves it.
    virtual void setShortcut(const QString& name, std::optional<KeyboardShortcut> shortcut) = 0;
    // The user-defaults key under which a name's shortcut is stored.
    virtual QString storageKey(const QString& name) const = 0;

    virtual ObservationTokenPtr onKeyDown(const QString& name, Handler handler) = 0;
    virtual ObservationTokenPtr onKeyUp(const QString& name, Handler handler) = 0;
    // Turns the global hot keys of the names on or off (all are on at first).
    virtual void setEnabled(const QStringList& names, bool enabled) = 0;

    // Why the name's shortcut does not work now ("Ctrl+Alt+Space is in use by another
    // application."), or nothing when it works or none is set.
    virtual std::optional<QString> unavailableReason(const QString& name) const {
        (void)name;
        return std::nullopt;
    }

    virtual bool isRecorderFocused() const = 0;
    // Set by the recorder control while it has keyboard focus, so that gestures and the recorded
    // shortcuts are not acted on while the user records a new one.
    virtual void setRecorderFocused(bool focused) = 0;
};

} // namespace tazel
