#pragma once

#include "Platform/Platform.h"
#include "TazelKit/Support/Async/Clock.h"
#include "TazelKit/Support/Async/Task.h"
#include "TazelKit/TextAccess/KeystrokeSender.h"

#include <functional>

namespace tazel {

// Placing the caret with synthetic arrow keys, for editors that do not take a caret set through
// Accessibility. Its tasks run on the main thread and make their Accessibility calls off it
// (accessibilityCall); the platform's services, the key sender and the clock must outlive it.
class KeyboardCaret {
public:
    KeyboardCaret(Platform platform, KeystrokeSender& keystrokes, Clock& clock)
        : platform_(platform)
        , keystrokes_(keystrokes)
        , clock_(clock) {}

    // Puts a collapsed caret at `at` (range coordinates): selects the character next to the target
    // and presses the arrow that collapses the selection onto it, or Command-Up/Down at the ends of
    // the text. Sends keys only while the selection is the write's own (`ownsSelection`) and the
    // field is unchanged. Answers whether a caret at `at` was read back; never throws.
    Task<bool> restore(qsizetype at, AXElement element, qint32 appPID,
                       std::function<Task<bool>()> shouldContinue,
                       std::function<bool(TextRange)> ownsSelection) const;

private:
    Platform platform_;
    KeystrokeSender& keystrokes_;
    Clock& clock_;
};

} // namespace tazel
