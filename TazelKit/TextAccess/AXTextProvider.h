#pragma once

#include "Platform/Platform.h"
#include "TazelKit/Support/Async/Task.h"
#include "TazelKit/TextAccess/AXTextProjection.h"
#include "TazelKit/TextAccess/KeystrokeSender.h"
#include "TazelKit/TextAccess/TextAccessError.h"
#include "TazelKit/TextAccess/TextCapture.h"

#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace tazel {

class UserDefaults;

// Reads (and, in its write operations, writes) another application's focused text field through
// Accessibility. All operations are synchronous and run on the calling thread; every refusal is a
// TextAccessError, and Accessibility read errors inside the tests count as absent values.
class AXTextProvider {
public:
    // Roles accepted as text fields without further tests.
    static const QStringList& editableRoles();

    AXTextProvider(Platform platform, std::shared_ptr<KeystrokeSender> keystrokes, Pasteboard& pasteboard);

    Platform& platform() { return platform_; }
    KeystrokeSender& keystrokes() { return *keystrokes_; }
    Pasteboard& pasteboard() { return pasteboard_; }

    // A password field: subrole, or else role, "AXSecureTextField".
    static bool isSecureField(const AXElement& element);

    // The focused text element of the application; throws noFocusedElement.
    AXElement focusedElement(const AppRef& app) const;

    // The focused field of the process (or, when absent or gone, of the frontmost application):
    // its selection when not empty, else its whole value.
    TextCapture capture(std::optional<qint32> pid) const;

    // One stretch of a captured field, checked against the field's current content.
    TextCapture scopedCapture(const TextCapture& capture, TextRange range) const;

    // Whether a write into the element should first try the direct range replacement.
    static bool prefersDirectReplace(const AXElement& element);
    // Whether the application is on the stored list of applications that ignore selected-text writes.
    static bool appIgnoresSelectedTextWrite(const QString& bundleIdentifier, const UserDefaults& defaults);
    static bool appIgnoresSelectedTextWrite(const QString& bundleIdentifier);
    static inline const QString selectedTextWriteIgnoredAppsKey =
        QStringLiteral("axSelectedTextWriteIgnoredApps");

    // The range-addressable text of a range; nothing when it cannot be read.
    static std::optional<QString> string(TextRange range, const AXElement& element);
    // The projection of the element's current value onto its range-addressable text.
    static std::optional<AXTextProjection> textProjection(const AXElement& element);
    static bool hasSyntheticTextSeparators(const AXElement& element);

    // ---- Pasting into a selection and placing the caret by keyboard ----
    // Both run on the main thread and are used by the verified range write.

    // Waits until the user's caret stands still, puts `with` on the clipboard (marked concealed),
    // selects `range` (which must read `expecting`) through Accessibility, checks that the
    // selection took, posts Command-V and waits briefly for `consumed` (the paste has landed).
    // The user's clipboard is put back unless somebody else wrote to it meanwhile. Does not verify
    // the paste. Throws TextAccessError (focusChanged, textChanged, writeVerificationFailed,
    // accessibility "range"), AXAttributeError for "AXSelectedTextRange", or CancellationError.
    Task<void> pasteIntoSelection(TextRange range, QString expecting, QString with, AXElement element,
                                  AppRef app, std::function<bool()> shouldContinue,
                                  std::function<bool()> consumed);

    // Puts a collapsed caret at `at` (range coordinates) in an editor that ignores Accessibility
    // caret changes: selects the character next to the target and presses the arrow that collapses
    // the selection onto it, or Command-Up/Down at the ends of the text. Sends keys only while the
    // selection is the write's own (`ownsSelection`) and the field is unchanged. Answers whether a
    // caret at `at` was read back; never throws.
    Task<bool> restoreCaretWithKeyboard(qsizetype at, AXElement element, qint32 appPID,
                                        std::function<bool()> shouldContinue,
                                        std::function<bool(TextRange)> ownsSelection);

private:
    // Applications whose direct range replacement proved to be ignored; in memory until quit.
    static QSet<QString>& directReplaceIgnoredApps();

    Platform platform_;
    std::shared_ptr<KeystrokeSender> keystrokes_;
    Pasteboard& pasteboard_;
};

} // namespace tazel
