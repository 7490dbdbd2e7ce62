#pragma once

#include "Platform/Linux/LinuxKeyboardEvents.h"
#include "Platform/StoredGlobalShortcuts.h"

#include <map>
#include <memory>
#include <vector>

namespace tazel {

// The global shortcuts of an X11 session: each shortcut in effect is a passive grab of its key
// combination on the root window (also with Caps Lock and Num Lock on), so that no application
// receives it, and it goes down and up where the keyboard's raw events say so. A combination
// another client holds is left to it, and `unavailableReason` says so. While the recorder has the
// focus nothing is grabbed, so that it receives every combination itself. Main thread only.
class LinuxGlobalShortcuts final : public StoredGlobalShortcuts {
public:
    LinuxGlobalShortcuts(UserDefaults& defaults, LinuxKeyboardEvents& keyboard);
    ~LinuxGlobalShortcuts() override;

    std::optional<QString> unavailableReason(const QString& name) const override;

private:
    void shortcutsChanged() override;
    void handle(const InputEvent& event);

    LinuxKeyboardEvents& keyboard_;
    std::map<QString, std::unique_ptr<LinuxKeyboardEvents::KeyGrab>> grabs_; // by name
    std::map<QString, QString> problems_;                                    // by name
    // The names whose key went down and has not come up, with their key.
    std::map<QString, quint16> down_;
    ObservationTokenPtr globalMonitor_;
    ObservationTokenPtr localMonitor_;
};

} // namespace tazel
