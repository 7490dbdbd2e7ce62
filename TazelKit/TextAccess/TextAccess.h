#pragma once

#include "TazelKit/Support/Async/Task.h"
#include "TazelKit/TextAccess/AppPolicy.h"
#include "TazelKit/TextAccess/TextCapture.h"

#include <QString>

#include <optional>

namespace tazel {

class AXTextProvider;
class AppPolicyStore;
class PasteboardProvider;

// The one entry through which the fix coordinator reads and writes the focused field of another
// application. The application's policy picks the path: Accessibility, the clipboard,
// Accessibility with the clipboard as fallback, or nothing. A password field is never read or
// written, whatever the policy. Holds no state of its own; the three services it uses must
// outlive it. Main thread only; a capture's Accessibility reads leave it for the thread pool
// where the backend allows (`Accessibility::answersOnAnyThread`).
class TextAccess final {
public:
    TextAccess(AXTextProvider& ax, PasteboardProvider& pasteboard, AppPolicyStore& policies);

    // The focused field of the process (or, when absent or gone, of the frontmost application).
    // Throws TextAccessError or CancellationError.
    Task<TextCapture> capture(std::optional<qint32> pid);

    // Writes `text` in place of what the capture covered, back through the path that captured it.
    // `preservingCaretAt` is the user's caret in the field's range coordinates (Accessibility path
    // only). Stops with disabledForApp when the application has been switched off since the
    // capture, and with focusChanged when it is switched off while the write is under way.
    Task<void> replace(TextCapture capture, QString text, std::optional<qsizetype> preservingCaretAt);

    // Ends a capture that no write followed, leaving the field as the user had it as far as that
    // can be done: a clipboard capture of a whole field, which selected everything to copy it,
    // collapses that selection to its end.
    void endWithoutWrite(const TextCapture& capture);

    // Whether the capture's application is not switched off by its policy.
    bool isEnabled(const TextCapture& capture) const;
    // Throws disabledForApp when it is.
    void validatePolicy(const TextCapture& capture) const;

private:
    AXTextProvider& ax_;
    PasteboardProvider& pasteboard_;
    AppPolicyStore& policies_;
};

} // namespace tazel
