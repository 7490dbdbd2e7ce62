#pragma once

#include "Platform/ObservationToken.h"
#include "Platform/Platform.h"
#include "TazelKit/Engine/Fix/UndoEntry.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tazel {

class AppEditCeilings;
class AppPolicyStore;
class Clock;
class MainRepeatingTimer;

// Tells whether the user took back the newest automatic edit. For ten seconds after the write it
// looks, five times a second, whether the same field of the same application in front holds again
// exactly its text from before the edit. After a key or mouse-button press of the user that is an
// undo, and the application's edit ceiling is lowered one step; without one, the host put the
// text back by itself and the ceiling is kept. Either way `onReverted` is called. The undo store's
// removals reach it through `reverted`, which is how the program's own undo counts. Watches one
// entry at a time. Main thread only.
class AutomaticUndoWatcher {
public:
    // How long an automatic edit is watched after its write, in seconds.
    static constexpr double window = 10.0;
    // How often the field is looked at, in seconds.
    static constexpr double checkInterval = 0.2;

    AutomaticUndoWatcher(Platform platform, AppEditCeilings& ceilings, AppPolicyStore& policies,
                         Clock& clock);
    ~AutomaticUndoWatcher();
    AutomaticUndoWatcher(const AutomaticUndoWatcher&) = delete;
    AutomaticUndoWatcher& operator=(const AutomaticUndoWatcher&) = delete;

    // Starts watching an automatic edit in place of any earlier one, silently; an entry of any
    // other origin changes nothing.
    void watch(const UndoEntry& entry);
    // The undo store removed this entry: a user undo when it is the watched automatic edit and the
    // window is still open.
    void reverted(const UndoEntry& entry);
    bool isWatching() const { return entry_.has_value(); }

    // The bundle identifier ("unknown" without one) and the field's text from before the edit.
    std::function<void(const QString& bundleID, const QString& original)> onReverted;

private:
    void stopWatching();
    void check();
    // Whether the watched field is the one in front, eligible and not a search or address field.
    bool fieldInFront(const QString& bundleID) const;
    bool withinWindow(const UndoEntry& entry) const;
    void report(const UndoEntry& entry);

    Platform platform_;
    AppEditCeilings& ceilings_;
    AppPolicyStore& policies_;
    Clock& clock_;
    std::optional<UndoEntry> entry_;
    std::unique_ptr<MainRepeatingTimer> timer_;
    ObservationTokenPtr inputMonitor_;
    bool sawUserInput_ = false;
};

} // namespace tazel
