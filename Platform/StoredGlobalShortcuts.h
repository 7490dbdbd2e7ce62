#pragma once

#include "Platform/GlobalShortcuts.h"

#include <QSet>

#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace tazel {

class UserDefaults;

// Global shortcuts kept in a user-defaults store; a backend tells when a key combination goes
// down and up. A recorded shortcut is stored as a dictionary {"keyCode", "modifiers"}; a cleared
// one as the Boolean false; nothing stored means the name's default. A stored value of any other
// form counts as cleared.
class StoredGlobalShortcuts : public GlobalShortcuts {
public:
    explicit StoredGlobalShortcuts(UserDefaults& defaults);
    ~StoredGlobalShortcuts() override;

    void define(const QString& name, std::optional<KeyboardShortcut> defaultShortcut) override;
    std::optional<KeyboardShortcut> shortcut(const QString& name) const override;
    void setShortcut(const QString& name, std::optional<KeyboardShortcut> shortcut) override;
    QString storageKey(const QString& name) const override;
    ObservationTokenPtr onKeyDown(const QString& name, Handler handler) override;
    ObservationTokenPtr onKeyUp(const QString& name, Handler handler) override;
    void setEnabled(const QStringList& names, bool enabled) override;
    bool isRecorderFocused() const override { return recorderFocused_; }
    void setRecorderFocused(bool focused) override;

protected:
    // The reason given for a combination another application holds.
    static QString heldElsewhereReason(const KeyboardShortcut& shortcut);
    // The names that are on, with the shortcut in effect for each (names without one left out).
    std::vector<std::pair<QString, KeyboardShortcut>> enabledShortcuts() const;
    // The names that are on and whose shortcut is this key with these modifiers.
    QStringList namesFor(quint16 keyCode, EventFlags modifiers) const;
    // Runs the key-down or key-up handlers of the names.
    void fire(const QStringList& names, bool down);
    // Called after a name, a shortcut, the names that are on or the recorder's focus changed.
    virtual void shortcutsChanged() {}

private:
    struct Registration {
        QString name;
        bool down;
        Handler handler;
    };
    ObservationTokenPtr add(const QString& name, bool down, Handler handler);

    UserDefaults& defaults_;
    std::map<QString, std::optional<KeyboardShortcut>> defaultShortcuts_;
    QSet<QString> disabled_;
    bool recorderFocused_ = false;
    std::shared_ptr<std::vector<std::shared_ptr<Registration>>> registrations_ =
        std::make_shared<std::vector<std::shared_ptr<Registration>>>();
};

} // namespace tazel
