#pragma once

#include "TazelKit/TextAccess/ActiveWrite.h"

#include <QSet>
#include <QString>

#include <memory>

namespace tazel {

class UserDefaults;

// What the program knows about writing into other applications' fields, shared by every
// Accessibility text provider: the write under way, so that a key press of the user interrupts
// whichever write runs, and what has been learnt about applications that ignore a way of writing.
// The program owns one; main thread only.
class WriteEngine {
public:
    // The stored list of applications that ignore selected-text writes.
    static inline const QString selectedTextWriteIgnoredAppsKey =
        QStringLiteral("axSelectedTextWriteIgnoredApps");

    // `defaults` keeps the list of applications that ignore selected-text writes; it must outlive
    // the engine.
    explicit WriteEngine(UserDefaults& defaults);
    WriteEngine(const WriteEngine&) = delete;
    WriteEngine& operator=(const WriteEngine&) = delete;

    // The write published last, or nothing when no write is under way.
    std::shared_ptr<ActiveWrite> activeWrite() const { return active_; }
    // Interrupts the published write (a key press of the user during it); nothing when none runs.
    void interruptActiveWrite();
    // Publishes a write that starts: the newest write owns the slot.
    void publish(std::shared_ptr<ActiveWrite> write);
    // Takes a write that ends off the slot, unless a newer one has taken it meanwhile.
    void withdraw(const std::shared_ptr<ActiveWrite>& write);

    // Whether the application is on the stored list of applications that ignore selected-text
    // writes.
    bool appIgnoresSelectedTextWrite(const QString& bundleIdentifier) const;
    // Adds an application to that list.
    void rememberAppIgnoresSelectedTextWrite(const QString& bundleIdentifier);
    // Whether the application is known (until quit) to ignore the direct range replacement.
    bool appIgnoresDirectReplace(const QString& bundleIdentifier) const;
    void rememberAppIgnoresDirectReplace(const QString& bundleIdentifier);

private:
    UserDefaults& defaults_;
    std::shared_ptr<ActiveWrite> active_;
    // Applications whose direct range replacement proved to be ignored; in memory until quit.
    QSet<QString> directReplaceIgnoredApps_;
};

} // namespace tazel
