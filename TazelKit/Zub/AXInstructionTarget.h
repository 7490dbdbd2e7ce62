#pragma once

#include "Platform/AXUIElement.h"
#include "Platform/InputEvent.h"
#include "Platform/ObservationToken.h"
#include "Platform/Platform.h"
#include "Platform/RunningApplication.h"
#include "Platform/TextRange.h"
#include "TazelKit/Engine/Fix/UndoEntry.h"
#include "TazelKit/Focus/TypingGuard.h"
#include "TazelKit/Support/Async/Task.h"
#include "TazelKit/Support/Subscription.h"
#include "TazelKit/TextAccess/AXTextProvider.h"
#include "TazelKit/TextAccess/TextCapture.h"
#include "TazelKit/Zub/ContextSignals.h"
#include "TazelKit/Zub/EditLevel.h"
#include "TazelKit/Zub/FieldEligibility.h"
#include "TazelKit/Zub/FieldSnapshot.h"

#include <QRectF>

#include <functional>
#include <memory>
#include <optional>

namespace tazel {

class AppPolicyStore;
class AXObserver;
class Clock;
class MainRepeatingTimer;
class UndoStore;
class UserDefaults;

// One focused text field of another application, captured for the short time between reading it
// and writing an edit into it. It watches the field from the capture on and tells its owner once,
// through `onInvalidated`, when the user presses a key, clicks or scrolls in another application,
// the field's value changes, the field or its selection no longer match the capture, or the
// per-application policies change. Main thread only; the owner holds the only reference and keeps
// the target alive until a write it started has returned (the writes suspend, and their
// continuations refer to the target).
class AXInstructionTarget {
public:
    // What a capture needs of the program around it.
    struct Environment {
        Platform platform;
        AppPolicyStore& policies;
        // The program's user defaults.
        UserDefaults& defaults;
        // The program's write engine: the active write and what is known about applications that
        // ignore a way of writing.
        WriteEngine& writeEngine;
        // Drives the validation timer.
        Clock& clock;
    };

    // How often the field is checked against the capture, in seconds.
    static constexpr double validationInterval = 0.15;

    // Reads the focused field of the frontmost application. Throws TextAccessError, a
    // FieldEligibility::Rejection, or the error of the focused-element lookup. The field's text
    // is never logged.
    static std::unique_ptr<AXInstructionTarget>
    capture(const Environment& environment, FieldEligibility::Intent intent, EditLevel appCeiling);

    ~AXInstructionTarget();
    AXInstructionTarget(const AXInstructionTarget&) = delete;
    AXInstructionTarget& operator=(const AXInstructionTarget&) = delete;

    const FieldSnapshot& snapshot() const { return snapshot_; }
    const ContextSignals& contextSignals() const { return contextSignals_; }
    // The caret or selection rectangle at the capture (screen coordinates, origin bottom left).
    const std::optional<QRectF>& anchor() const { return anchor_; }
    // The field's frame at the capture (screen coordinates, origin bottom left).
    const std::optional<QRectF>& fieldFrame() const { return fieldFrame_; }
    bool invalidated() const { return invalidated_; }

    // Called at most once, when a watcher finds the field changed; never by `stop()`.
    std::function<void()> onInvalidated;

    // Ends the watching without calling `onInvalidated`; the target stays invalid.
    void stop();
    // Whether the field is still exactly as captured: same application, window and element,
    // metadata still eligible, value equal unit by unit and the same selection.
    bool validate();
    std::optional<FieldSnapshot> currentSnapshot();

    // The longest text an instruction write takes, in UTF-16 units.
    static constexpr qsizetype maximumWriteUTF16 = 16000;

    // Brings the captured application to the front, focuses the element and waits (ten looks,
    // 20 ms apart) until it is focused again with the captured value and selection. Throws
    // textChanged, focusChanged, the AXAttributeError of "AXFocused" or a cancelled sleep's
    // CancellationError; the target keeps observing.
    Task<void> restore();
    // Writes an instruction's result in place of the selection, or of the whole text at a bare
    // caret (in a field whose value holds separators the range text lacks, `text` is the whole new
    // value), and records the edit in `undo`. A refused start (textChanged) leaves the target
    // observing; every write that reached the text provider leaves it stopped, and whatever of it
    // reached the field is recorded, also when the write then fails, so that it can be undone. Only
    // a field that ends up holding the whole result is a success: a result that the diff can write
    // only in part, or not at all, fails with writeVerificationFailed.
    Task<void> apply(QString text, UndoStore& undo);
    // Writes a small automatic edit (`text` is the whole new text) at a bare caret while the
    // captured application stays in front; never activates it and never pastes. Whatever reached
    // the field is recorded; a partial write fails with writeVerificationFailed.
    Task<void> applyAutomatic(QString text, UndoStore& undo);

private:
    struct Life {
        AXInstructionTarget* target;
    };

    AXInstructionTarget(const Environment& environment, FieldSnapshot snapshot, ContextSignals contextSignals,
                        AXElement element, AXElement window, AppRef app);

    void observe();
    void removeWatchers();
    void invalidate();
    bool metadataValid();
    void handleNotification(const QString& notification);
    void handleTick();
    void handleInput(const InputEvent& event);

    Task<void> applyMapped(QString text, UndoStore& undo);
    TextCapture wholeFieldCapture() const;
    // After a diff of the whole field towards `text` ended with an error: records what of it the
    // field holds, if anything.
    void pushLanded(const QString& text, UndoStore& undo, UndoEntry::Origin origin) const;
    bool frontmostIsCaptured() const;
    // Clears `writing`, stops the target and, for a write that entered the typing guard, leaves it.
    void finishWrite(bool guarded);

    static bool isSearch(const AXElement& element, const std::optional<QString>& placeholder);
    static bool marked(const AXElement& element);

    FieldSnapshot snapshot_;
    ContextSignals contextSignals_;
    std::optional<QRectF> anchor_;
    std::optional<QRectF> fieldFrame_;
    bool invalidated_ = false;

    Platform platform_;
    AppPolicyStore& policies_;
    Clock& clock_;
    AXElement element_;
    AXElement window_;
    AppRef app_;
    AXTextProvider ax_;
    std::unique_ptr<AXObserver> observer_;
    std::unique_ptr<MainRepeatingTimer> timer_;
    ObservationTokenPtr inputMonitor_;
    Subscription policyObserver_;
    bool writing_ = false;
    bool valueCoordinates_ = false;
    std::shared_ptr<Life> life_;
    TypingGuard guardian_;
};

} // namespace tazel
