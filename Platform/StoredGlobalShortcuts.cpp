/*
 * Resolves named shortcuts to key combinations, reading the user-defaults store at each lookup,
 * and runs the handlers registered under a name. Definitions, recorded shortcuts, switching names
 * on or off and recorder focus all end in shortcutsChanged(), where a subclass can react. For a
 * key event, namesFor() gives the matching names and fire() takes such a list. A name is on unless
 * disabled, but it must be defined to match.
 */
#include "Platform/StoredGlobalShortcuts.h"

#include "Platform/UserDefaults.h"

#include <algorithm>

namespace tazel {

StoredGlobalShortcuts::StoredGlobalShortcuts(UserDefaults& defaults) : defaults_(defaults) {
}

StoredGlobalShortcuts::~StoredGlobalShortcuts() = default;

void StoredGlobalShortcuts::define(const QString& name, std::optional<KeyboardShortcut> defaultShortcut) {
    // A name defined without a default is still entered, so enabledShortcuts() finds it once a
    // shortcut is recorded. Defining it again replaces the default but leaves a stored value in
    // force.
    defaultShortcuts_[name] = defaultShortcut;
    shortcutsChanged();
}

std::optional<KeyboardShortcut> StoredGlobalShortcuts::shortcut(const QString& name) const {
    const auto stored = defaults_.object(storageKey(name));
    if (!stored) {
        const auto found = defaultShortcuts_.find(name);
        return found == defaultShortcuts_.end() ? std::nullopt : found->second;
    }
    const auto* dictionary = stored->asDictionary();
    if (!dictionary) {
        return std::nullopt;
    }
    const auto integer = [dictionary](const QString& key) -> std::optional<qint64> {
        const auto found = dictionary->find(key);
        return found == dictionary->end() ? std::nullopt : found->asInteger();
    };
    const auto keyCode = integer(QStringLiteral("keyCode"));
    const auto modifiers = integer(QStringLiteral("modifiers"));
    // The key code must fit 16 bits before the cast below: 65535 passes, while 65536 would wrap to
    // key 0 and name a different key.
    if (!keyCode || !modifiers || *keyCode < 0 || *keyCode > 0xFFFF || *modifiers < 0) {
        return std::nullopt;
    }
    return KeyboardShortcut{static_cast<quint16>(*keyCode),
                            static_cast<EventFlags>(*modifiers) & KeyboardShortcut::modifierMask};
}

void StoredGlobalShortcuts::setShortcut(const QString& name, std::optional<KeyboardShortcut> shortcut) {
    if (!shortcut) {
        // Storing false, rather than removing the entry, keeps the default from coming back.
        defaults_.set(storageKey(name), PlistValue(false));
        shortcutsChanged();
        return;
    }
    PlistValue::Dictionary dictionary;
    dictionary.insert(QStringLiteral("keyCode"), PlistValue(qint64{shortcut->keyCode}));
    dictionary.insert(QStringLiteral("modifiers"),
                      PlistValue(static_cast<qint64>(shortcut->modifiers & KeyboardShortcut::modifierMask)));
    defaults_.set(storageKey(name), PlistValue(std::move(dictionary)));
    shortcutsChanged();
}

QString StoredGlobalShortcuts::storageKey(const QString& name) const {
    return QStringLiteral("KeyboardShortcuts_") + name;
}

ObservationTokenPtr StoredGlobalShortcuts::onKeyDown(const QString& name, Handler handler) {
    return add(name, true, std::move(handler));
}

ObservationTokenPtr StoredGlobalShortcuts::onKeyUp(const QString& name, Handler handler) {
    return add(name, false, std::move(handler));
}

ObservationTokenPtr StoredGlobalShortcuts::add(const QString& name, bool down, Handler handler) {
    // Each registration has its own shared pointer, and erasing compares pointers. Registering the
    // same handler twice thus makes two entries, and each token removes just its own.
    auto registration = std::make_shared<Registration>(Registration{name, down, std::move(handler)});
    registrations_->push_back(registration);
    std::weak_ptr<std::vector<std::shared_ptr<Registration>>> list = registrations_;
    return std::make_unique<ObservationToken>([list, registration] {
        if (const auto entries = list.lock()) {
            std::erase(*entries, registration);
        }
    });
}

void StoredGlobalShortcuts::setEnabled(const QStringList& names, bool enabled) {
    for (const QString& name : names) {
        if (enabled) {
            disabled_.remove(name);
        } else {
            // Names are held in a set, not counted: after disabling a name twice, enabling it once
            // turns it on. A name may be disabled before it is defined.
            disabled_.insert(name);
        }
    }
    shortcutsChanged();
}

void StoredGlobalShortcuts::setRecorderFocused(bool focused) {
    // The matching methods here do not consult this flag; code that must pause during recording
    // has to ask isRecorderFocused().
    recorderFocused_ = focused;
    shortcutsChanged();
}

std::vector<std::pair<QString, KeyboardShortcut>> StoredGlobalShortcuts::enabledShortcuts() const {
    std::vector<std::pair<QString, KeyboardShortcut>> enabled;
    for (const auto& [name, unused] : defaultShortcuts_) {
        if (!disabled_.contains(name)) {
            if (const auto key = shortcut(name)) {
                enabled.emplace_back(name, *key);
            }
        }
    }
    return enabled;
}

QString StoredGlobalShortcuts::heldElsewhereReason(const KeyboardShortcut& shortcut) {
    return shortcut.displayText() + QStringLiteral(" is in use by another application.");
}

QStringList StoredGlobalShortcuts::namesFor(quint16 keyCode, EventFlags modifiers) const {
    // Masked like the stored modifiers, so event flags outside the mask do not prevent a match.
    // Names sharing one combination are all returned.
    const KeyboardShortcut pressed{keyCode, modifiers & KeyboardShortcut::modifierMask};
    QStringList matched;
    for (const auto& [name, key] : enabledShortcuts()) {
        if (key == pressed) {
            matched.push_back(name);
        }
    }
    return matched;
}

void StoredGlobalShortcuts::fire(const QStringList& names, bool down) {
    // The copy also keeps each registration alive during the pass. If the first of three handlers
    // removes the second, the first and third still run; one added meanwhile is not called.
    // Whether a name is on is not checked again here.
    const auto entries = *registrations_; // a handler may add or remove registrations
    for (const auto& entry : entries) {
        const bool removed = std::find(registrations_->begin(), registrations_->end(), entry) ==
                             registrations_->end(); // by a handler called before it
        if (!removed && entry->down == down && names.contains(entry->name) && entry->handler) {
            entry->handler();
        }
    }
}

} // namespace tazel
