#pragma once

#include "TazelKit/Support/Async/Task.h"
#include "TazelKit/TextAccess/ActiveWrite.h"
#include "TazelKit/TextAccess/WriteOptions.h"

#include <QSet>
#include <QString>

#include <memory>

namespace tazel {

class AXTextProvider;
class Clock;
class UserDefaults;
struct WriteCall;

// One replacement in another application's field: `range` (range coordinates) must still read
// `expecting` and is to read `with`; the caret goes to `caret` afterwards.
struct WriteRequest {
    TextRange range;
    QString expecting;
    QString with;
    AXElement element;
    qint32 appPID = 0;
    qsizetype caret = 0;
};

// The one operation that puts new text into another application's field, by the first of four ways
// whose effect reads back correctly: the direct range replacement, the selected-text write, the
// whole value, the paste into the selection. It keeps what the program knows about writing, shared
// by every Accessibility text provider: the write under way, so that a key press of the user
// interrupts whichever write runs, and what has been learnt about applications that ignore a way of
// writing. The program owns one; main thread only.
class WriteEngine {
public:
    // The stored list of applications that ignore selected-text writes.
    static inline const QString selectedTextWriteIgnoredAppsKey =
        QStringLiteral("axSelectedTextWriteIgnoredApps");

    // `defaults` keeps the list of applications that ignore selected-text writes; the waits and
    // read-backs of a write run on `clock`. Both outlive the engine.
    WriteEngine(UserDefaults& defaults, Clock& clock);
    WriteEngine(const WriteEngine&) = delete;
    WriteEngine& operator=(const WriteEngine&) = delete;

    // Writes the request through the provider's desktop, learns which ways the application ignores,
    // and puts the caret in place. Throws TextAccessError (focusChanged, secureField, textChanged,
    // accessibility, writeVerificationFailed) or an error of the paste.
    Task<void> write(AXTextProvider& through, WriteRequest request, WriteOptions options);

    Clock& clock() const { return clock_; }

    // The write published last, or nothing when no write is under way.
    std::shared_ptr<ActiveWrite> activeWrite() const { return active_; }
    // Interrupts the published write (a key press of the user during it); nothing when none runs.
    void interruptActiveWrite();

    // Whether the application is on the stored list of applications that ignore selected-text
    // writes.
    bool appIgnoresSelectedTextWrite(const QString& bundleIdentifier) const;
    // Adds an application to that list.
    void rememberAppIgnoresSelectedTextWrite(const QString& bundleIdentifier);
    // Whether the application is known (until quit) to ignore the direct range replacement.
    bool appIgnoresDirectReplace(const QString& bundleIdentifier) const;
    void rememberAppIgnoresDirectReplace(const QString& bundleIdentifier);

private:
    // Publishes a write that starts: the newest write owns the slot.
    void publish(std::shared_ptr<ActiveWrite> write);
    // Takes a write that ends off the slot, unless a newer one has taken it meanwhile.
    void withdraw(const std::shared_ptr<ActiveWrite>& write);
    Task<void> runStrategies(WriteCall& call);
    Task<void> finishConfirmedWrite(WriteCall& call);

    UserDefaults& defaults_;
    Clock& clock_;
    std::shared_ptr<ActiveWrite> active_;
    // Applications whose direct range replacement proved to be ignored; in memory until quit.
    QSet<QString> directReplaceIgnoredApps_;
};

} // namespace tazel
