#pragma once

#include "Platform/Platform.h"
#include "TazelKit/Support/Async/Clock.h"
#include "TazelKit/Support/Async/Task.h"
#include "TazelKit/TextAccess/KeystrokeSender.h"

#include <QString>

#include <functional>

namespace tazel {

// Pasting a replacement into a range selected through Accessibility: the last way of writing that
// the write engine tries. Main thread only; the workspace, the clipboard, the key sender and the
// clock must outlive it.
class SelectionPaste {
public:
    SelectionPaste(Workspace& workspace, Pasteboard& pasteboard, KeystrokeSender& keystrokes, Clock& clock)
        : workspace_(workspace)
        , pasteboard_(pasteboard)
        , keystrokes_(keystrokes)
        , clock_(clock) {}

    // Waits until the user's caret stands still, puts `with` on the clipboard (marked concealed),
    // selects `range` (which must read `expecting`) through Accessibility, checks that the
    // selection took, posts Command-V and waits briefly for `consumed` (the paste has landed).
    // The user's clipboard is put back once the paste shows (or 0.8 s after the key, for an editor
    // that never shows it), unless somebody else wrote to it meanwhile. Does not verify
    // the paste. Throws TextAccessError (focusChanged, textChanged, writeVerificationFailed,
    // accessibility "range"), AXAttributeError for "AXSelectedTextRange", or CancellationError.
    Task<void> pasteIntoSelection(TextRange range, QString expecting, QString with, AXElement element,
                                  AppRef app, std::function<bool()> shouldContinue,
                                  std::function<bool()> consumed) const;

private:
    Workspace& workspace_;
    Pasteboard& pasteboard_;
    KeystrokeSender& keystrokes_;
    Clock& clock_;
};

} // namespace tazel
