#include "Platform/Simulated/SimulatedGlobalShortcuts.h"

#include "Platform/UserDefaults.h"

#include <algorithm>

namespace tazel {

SimulatedGlobalShortcuts::SimulatedGlobalShortcuts(UserDefaults& defaults) : defaults_(defaults) {
}

SimulatedGlobalShortcuts::~SimulatedGlobalShortcuts() = default;

void SimulatedGlobalShortcuts::define(const QString& name, std::optional<KeyboardShortcut> defaultShortcut) {
    defaultShortcuts_[name] = defaultShortcut;
}

std::optional<KeyboardShortcut> SimulatedGlobalShortcuts::shortcut(const QString& name) const {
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
    if (!keyCode || !modifiers || *keyCode < 0 || *keyCode > 0xFFFF || *modifiers < 0) {
        return std::nullopt;
    }
    return KeyboardShortcut{static_cast<quint16>(*keyCode),
                            static_cast<EventFlags>(*modifiers) & KeyboardShortcut::modifierMask};
}

void SimulatedGlobalShortcuts::setShortcut(const QString& name, std::optional<KeyboardShortcut> shortcut) {
    if (!shortcut) {
        defaults_.set(storageKey(name), PlistValue(false));
        return;
    }
    PlistValue::Dictionary dictionary;
    dictionary.insert(QStringLiteral("keyCode"), PlistValue(qint64{shortcut->keyCode}));
    dictionary.insert(QStringLiteral("modifiers"),
                      PlistValue(static_cast<qint64>(shortcut->modifiers & KeyboardShortcut::modifierMask)));
    defaults_.set(storageKey(name), PlistValue(std::move(dictionary)));
}

QString SimulatedGlobalShortcuts::storageKey(const QString& name) const {
    return QStringLiteral("KeyboardShortcuts_") + name;
}

ObservationTokenPtr SimulatedGlobalShortcuts::onKeyDown(const QString& name, Handler handler) {
    return add(name, true, std::move(handler));
}

ObservationTokenPtr SimulatedGlobalShortcuts::onKeyUp(const QString& name, Handler handler) {
    return add(name, false, std::move(handler));
}

ObservationTokenPtr SimulatedGlobalShortcuts::add(const QString& name, bool down, Handler handler) {
    auto registration = std::make_shared<Registration>(Registration{name, down, std::move(handler)});
    registrations_->push_back(registration);
    std::weak_ptr<std::vector<std::shared_ptr<Registration>>> list = registrations_;
    return std::make_unique<ObservationToken>([list, registration] {
        if (const auto entries = list.lock()) {
            std::erase(*entries, registration);
        }
    });
}

void SimulatedGlobalShortcuts::setEnabled(const QStringList& names, bool enabled) {
    for (const QString& name : names) {
        if (enabled) {
            disabled_.remove(name);
        } else {
            disabled_.insert(name);
        }
    }
}

bool SimulatedGlobalShortcuts::press(quint16 keyCode, EventFlags modifiers) {
    const KeyboardShortcut pressed{keyCode, modifiers & KeyboardShortcut::modifierMask};
    QStringList matched;
    for (const auto& [name, unused] : defaultShortcuts_) {
        if (!disabled_.contains(name) && shortcut(name) == pressed) {
            matched.push_back(name);
        }
    }
    for (const bool down : {true, false}) {
        const auto entries = *registrations_; // a handler may add or remove registrations
        for (const auto& entry : entries) {
            const bool removed = std::find(registrations_->begin(), registrations_->end(), entry) ==
                                 registrations_->end(); // by a handler called before it
            if (!removed && entry->down == down && matched.contains(entry->name) && entry->handler) {
                entry->handler();
            }
        }
    }
    return !matched.isEmpty();
}

} // namespace tazel
