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
class KeyboardEvents;
class TypingGuard;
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
// writing. The program owns one; main thread only, while the Accessibility calls of a write run
// off the main thread where the backend allows (accessibilityCall).
//
// A write never gives up on a way of writing that the application has not answered: it may still
// take it, and a second way would then write twice. It verifies what the field shows instead and
// reports the change only when it reads back in place.
class WriteEngine {
public:
    // The stored list of applications that ignore selected-text writes.
    static inline const QString selectedTextWriteIgnoredAppsKey =
        QStringLiteral("axSelectedTextWriteIgnoredApps");

    // `defaults` keeps the list of applications that ignore selected-text writes; the waits and
    // read-backs of a write run on `clock`. Both outlive the engine.
    WriteEngine(UserDefaults& defaults, Clock& clock);
    ~WriteEngine();
    WriteEngine(const WriteEngine&) = delete;
    WriteEngine& operator=(const WriteEngine&) = delete;

    // Writes the request through the provider's desktop, learns which ways the application ignores,
    // and puts the caret in place. Throws TextAccessError (focusChanged, secureField, textChanged,
    // accessibility, writeVerificationFailed) or an error of the paste.
    Task<void> write(AXTextProvider& through, WriteRequest request, WriteOptions options);

    // Watches the user's keys on `keyboard` for as long as it lives: the span of one write
    // operation (a diff application, a replacement), of which every engine call is a step. A key
    // press of the user's stops the write before its next step: the write then verifies what the
    // field holds and reports success only for the text it meant, leaves no selection of its own
    // behind, and never moves the caret. Nested watches share the outermost one's span.
    class Watch {
    public:
        Watch(WriteEngine& engine, KeyboardEvents& keyboard);
        ~Watch();
        Watch(const Watch&) = delete;
        Watch& operator=(const Watch&) = delete;

    private:
        WriteEngine& engine_;
    };
    // Whether a key of the user's arrived since the outermost watch began.
    bool userTypedDuringWrite() const { return watchDepth_ > 0 && keysSeen_ != keysAtWatchStart_; }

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
    // A way of writing that the application did not answer in time: no other way is tried.
    Task<void> finishUnanswered(WriteCall& call);
    void userKeyDown();

    UserDefaults& defaults_;
    Clock& clock_;
    std::shared_ptr<ActiveWrite> active_;
    // Applications whose direct range replacement proved to be ignored; in memory until quit.
    QSet<QString> directReplaceIgnoredApps_;
    // The user's keys during writes.
    std::unique_ptr<TypingGuard> guard_;
    KeyboardEvents* guardKeyboard_ = nullptr;
    int watchDepth_ = 0;
    quint64 keysSeen_ = 0;
    quint64 keysAtWatchStart_ = 0;
};

} // namespace tazel
