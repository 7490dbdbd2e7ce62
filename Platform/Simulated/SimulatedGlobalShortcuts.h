#pragma once

#include "Platform/GlobalShortcuts.h"

#include <QSet>

#include <map>
#include <memory>
#include <vector>

namespace tazel {

class UserDefaults;

// Global shortcuts kept in a user-defaults store, pressed by hand in tests. A recorded shortcut is
// stored as a dictionary {"keyCode", "modifiers"}; a cleared one as the Boolean false; nothing
// stored means the name's default. A stored value of any other form counts as cleared.
class SimulatedGlobalShortcuts : public GlobalShortcuts {
public:
    explicit SimulatedGlobalShortcuts(UserDefaults& defaults);
    ~SimulatedGlobalShortcuts() override;

    void define(const QString& name, std::optional<KeyboardShortcut> defaultShortcut) override;
    std::optional<KeyboardShortcut> shortcut(const QString& name) const override;
    void setShortcut(const QString& name, std::optional<KeyboardShortcut> shortcut) override;
    QString storageKey(const QString& name) const override;
    ObservationTokenPtr onKeyDown(const QString& name, Handler handler) override;
    ObservationTokenPtr onKeyUp(const QString& name, Handler handler) override;
    void setEnabled(const QStringList& names, bool enabled) override;
    bool isRecorderFocused() const override { return recorderFocused_; }

    void setRecorderFocused(bool focused) override { recorderFocused_ = focused; }
    // The user presses and releases a key combination: the handlers of every enabled name whose
    // shortcut it is run (key down, then key up). Returns whether any name matched.
    bool press(quint16 keyCode, EventFlags modifiers);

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
