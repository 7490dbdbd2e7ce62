#pragma once

#include <QDBusConnection>
#include <QDBusServiceWatcher>

#include <functional>

namespace tazel {

// Follows the launcher of the accessibility bus (org.a11y.Bus on the session bus). When the name
// gets a new owner, the launcher, and with it the accessibility bus, was restarted (or started
// after the program): the launcher is asked for the bus's address, which also starts a bus that is
// started on demand, and then `restarted` is called. `changed` is called first, at once, on
// every change of the name's owner, the launcher's leaving included. Both on the thread the watcher
// was made on.
class AtspiBusWatcher {
public:
    AtspiBusWatcher(QDBusConnection sessionBus, std::function<void()> changed,
                    std::function<void()> restarted);
    AtspiBusWatcher(const AtspiBusWatcher&) = delete;
    AtspiBusWatcher& operator=(const AtspiBusWatcher&) = delete;

private:
    void ownerChanged(const QString& newOwner);

    QDBusConnection sessionBus_;
    std::function<void()> changed_;
    std::function<void()> restarted_;
    QDBusServiceWatcher watcher_;
};

} // namespace tazel
