#pragma once

#include "Platform/Platform.h"
#include "TazelKit/Support/Async/Clock.h"
#include "TazelKit/Support/Async/Task.h"
#include "TazelKit/TextAccess/KeystrokeSender.h"

#include <QString>

#include <functional>

namespace tazel {

// Pasting a replacement into a range selected through Accessibility: the last way of writing that
// the write engine tries. Its tasks run on the main thread and make their Accessibility calls off
// it (accessibilityCall); the platform's services, the clipboard, the key sender and the clock must
// outlive it.
class SelectionPaste {
public:
    SelectionPaste(Platform platform, Pasteboard& pasteboard, KeystrokeSender& keystrokes, Clock& clock)
        : platform_(platform)
        , pasteboard_(pasteboard)
        , keystrokes_(keystrokes)
        , clock_(clock) {}

    // Waits until the user's caret stands still, puts `with` on the clipboard (marked concealed),
    // selects `range` (which must read `expecting`) through Accessibility, checks that the
    // selection took, posts Command-V and waits briefly for `consumed` (the paste has landed).
    // The user's clipboard is put back once the paste shows (or 0.8 s after the key, for an editor
    // that never shows it), unless somebody else wrote to it meanwhile. Does not verify
    // the paste. Throws TextAccessError (focusChanged, textChanged, writeVerificationFailed,
    // accessibility), or CancellationError.
    Task<void> pasteIntoSelection(TextRange range, QString expecting, QString with, AXElement element,
                                  AppRef app, std::function<Task<bool>()> shouldContinue,
                                  std::function<Task<bool>()> consumed) const;

private:
    Platform platform_;
    Pasteboard& pasteboard_;
    KeystrokeSender& keystrokes_;
    Clock& clock_;
};

} // namespace tazel
