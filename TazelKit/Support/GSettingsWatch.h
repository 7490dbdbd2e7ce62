#pragma once

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace tazel {

// Keys of the desktop's settings database (GSettings: dconf on most desktops), read in this
// process on a thread of the watch's own, with the database's change signal: the values as
// `gsettings get` prints them ("true", "'prefer-dark'"), once at the start and again after every
// change, handed to the main thread. No process is started, and the main thread never waits on
// the database. A schema or key this system does not have is left out of the values.
class GSettingsWatch {
public:
    struct Key {
        QString schema;
        QString key;
    };
    // Printed values by key name.
    using Values = std::map<QString, QString>;

    // Starts watching; `onValues` runs on the main thread.
    GSettingsWatch(std::vector<Key> keys, std::function<void(const Values&)> onValues);
    // Ends the thread; `onValues` is not called any more.
    ~GSettingsWatch();
    GSettingsWatch(const GSettingsWatch&) = delete;
    GSettingsWatch& operator=(const GSettingsWatch&) = delete;

private:
    struct Thread;
    std::shared_ptr<std::function<void(const Values&)>> receiver_;
    std::unique_ptr<Thread> thread_;
};

} // namespace tazel
