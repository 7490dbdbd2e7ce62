#pragma once

#include "Platform/Platform.h"
#include "TazelKit/Support/Async/Clock.h"
#include "TazelKit/Support/Async/Task.h"
#include "TazelKit/TextAccess/KeystrokeSender.h"
#include "TazelKit/TextAccess/TextCapture.h"

#include <functional>
#include <memory>
#include <optional>

namespace tazel {

// Text access through the clipboard, for applications whose fields cannot be read or written
// through Accessibility: a synthetic Command-C (after Command-A when nothing was selected) to read,
// Command-V of a temporary clipboard item to write. Every use saves the user's clipboard first and
// puts it back afterwards, unless somebody else has written to the clipboard meanwhile. Waits are
// task sleeps: a cancelled task ends them. Holds no state between calls.
class PasteboardProvider {
public:
    // The marker type carried (with empty data) by every item this program puts on the clipboard.
    static inline const QString concealedType = PasteboardType::concealed;

    // The waits run on `clock`, which outlives the provider. `isTrusted` defaults to the
    // Accessibility trust check, `frontmostApp` to the workspace's frontmost application.
    PasteboardProvider(Platform platform, std::shared_ptr<KeystrokeSender> keystrokes, Clock& clock,
                       double copyTimeout, double pasteSettleDelay, std::function<bool()> isTrusted = {},
                       std::function<AppRef()> frontmostApp = {});

    // Copies the target's selection (or everything) and answers it as a capture on the clipboard path.
    // A capture without a selection leaves the whole field selected, for the paste that replaces it;
    // one that ends in an error after selecting everything collapses that selection again.
    Task<TextCapture> capture(std::optional<qint32> pid);
    // Pastes `text` over the capture's application's current selection. Once the paste key is
    // posted the paste counts as made: the wait for it to land and the clipboard's return run to
    // their end even when the task is cancelled meanwhile (a cancelled caller sees its own
    // cancellation afterwards), so that a slow editor never pastes the user's own clipboard.
    Task<void> replace(TextCapture capture, QString text, std::function<bool()> shouldContinue = {});
    // Ends a capture of a whole field (everything selected to copy it) that no paste followed: the
    // selection collapses to its end, so that the next key the user types replaces nothing.
    // Nothing happens when the capture had a selection of its own or its application is no longer
    // in front.
    void collapseSelection(const TextCapture& capture);

    double copyTimeout() const { return copyTimeout_; }
    double pasteSettleDelay() const { return pasteSettleDelay_; }

private:
    Task<bool> copyAndWait();

    Platform platform_;
    std::shared_ptr<KeystrokeSender> keystrokes_;
    Clock& clock_;
    double copyTimeout_;
    double pasteSettleDelay_;
    std::function<bool()> isTrusted_;
    std::function<AppRef()> frontmostApp_;
};

} // namespace tazel
