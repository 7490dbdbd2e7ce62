#pragma once

#include "Platform/Platform.h"
#include "TazelKit/Support/Async/Task.h"
#include "TazelKit/TextAccess/AXAttributes.h"
#include "TazelKit/TextAccess/AXTextProjection.h"
#include "TazelKit/TextAccess/KeystrokeSender.h"
#include "TazelKit/TextAccess/TextAccessError.h"
#include "TazelKit/TextAccess/TextCapture.h"
#include "TazelKit/TextAccess/WriteEngine.h"
#include "TazelKit/TextAccess/WriteOptions.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace tazel {

// Reads and writes another application's focused text field through Accessibility. The reads are
// synchronous and run on the calling thread; the write operations are tasks on the main thread
// whose waits are task sleeps. Every refusal is a TextAccessError, and Accessibility read errors
// inside the tests count as absent values. Every provider of the program shares one write engine.
class AXTextProvider {
public:
    using ActiveWrite = tazel::ActiveWrite;
    using WriteRecovery = tazel::WriteRecovery;

    // Roles accepted as text fields without further tests.
    static const QStringList& editableRoles();

    // The engine must outlive the provider.
    AXTextProvider(Platform platform, std::shared_ptr<KeystrokeSender> keystrokes, Pasteboard& pasteboard,
                   WriteEngine& engine);

    Platform& platform() { return platform_; }
    KeystrokeSender& keystrokes() { return *keystrokes_; }
    Pasteboard& pasteboard() { return pasteboard_; }

    // The write under way in the program's write engine, shared by every provider: a key press of
    // the user interrupts it whichever provider started it.
    std::shared_ptr<ActiveWrite> activeWrite() const { return engine_.activeWrite(); }
    void interruptActiveWrite() { engine_.interruptActiveWrite(); }
    // Whether the application is on the stored list of applications that ignore selected-text
    // writes.
    bool appIgnoresSelectedTextWrite(const QString& bundleIdentifier) const {
        return engine_.appIgnoresSelectedTextWrite(bundleIdentifier);
    }

    // A password field: subrole, or else role, "AXSecureTextField".
    static bool isSecureField(const AXElement& element);

    // The focused text element of the application; throws noFocusedElement.
    AXElement focusedElement(const AppRef& app) const;
    static AXElement focusedElement(Accessibility& accessibility, const AppRef& app);

    // The running application with the process identifier, or else the frontmost one; throws
    // notTrusted without Accessibility permission and noFocusedApplication without a target.
    AppRef trustedTarget(std::optional<qint32> pid) const;

    // The focused field of the process (or, when absent or gone, of the frontmost application):
    // its selection when not empty, else its whole value.
    TextCapture capture(std::optional<qint32> pid) const;

    // One stretch of a captured field, checked against the field's current content.
    TextCapture scopedCapture(const TextCapture& capture, TextRange range) const;

    // Whether a write into the element should first try the direct range replacement.
    static bool prefersDirectReplace(const AXElement& element);
    // Whether the element offers the direct range replacement ("AXReplaceRangeWithText").
    static bool offersRangeReplacement(const AXElement& element);
    static inline const QString& selectedTextWriteIgnoredAppsKey =
        WriteEngine::selectedTextWriteIgnoredAppsKey;

    // The range-addressable text of a range; nothing when it cannot be read.
    static std::optional<QString> string(TextRange range, const AXElement& element);
    // The same, except that a read the application did not answer (busy or stopped) throws
    // notResponding: an application that keeps silent is never taken for a changed or empty field.
    static std::optional<QString> answeredString(TextRange range, const AXElement& element);
    // An attribute as `AX::attributeIfPresent` reads it, except that a read the application did not
    // answer throws notResponding.
    template <class T>
    static std::optional<T> answeredAttribute(const AXElement& element, const QString& name) {
        try {
            return AX::attribute<std::optional<T>>(element, name);
        } catch (const AXAttributeError& error) {
            if (error.code == code(AXError::cannotComplete)) {
                throw TextAccessError::notResponding();
            }
            return std::nullopt;
        }
    }
    // The projection of the element's current value onto its range-addressable text.
    static std::optional<AXTextProjection> textProjection(const AXElement& element);
    static bool hasSyntheticTextSeparators(const AXElement& element);

    // ---- Writing: the engine's write, the diff application, the single-range write and the
    // replacement of a captured field ----
    // All run on the main thread, whose waits are task sleeps that a cancelled task ends, and take
    // the caller's continuation test (`shouldContinue`; empty means no condition), which stops them
    // with focusChanged when it answers false.

    // Hands one replacement to the program's write engine (WriteEngine::write) through this
    // provider's desktop: `range` (which must still read `expecting`) becomes `with`, and the caret
    // goes to `caret`. Called by the range write.
    Task<void> writeCore(TextRange range, QString expecting, QString with, AXElement element, qint32 appPID,
                         qsizetype caret, WriteOptions options);

    // What the offsets of a diff application count: the range-addressable text, or "AXValue".
    enum class Offsets { rangeText, value };
    // What the offsets into a captured text count: a selection's are of the range-addressable
    // text, a whole field's are of its value.
    static Offsets diffOffsets(const TextCapture& capture) {
        return capture.hadSelection ? Offsets::rangeText : Offsets::value;
    }

    // How far a diff application got.
    struct DiffApplication {
        // What the stretch from the offset on holds after the hunks that were written, as computed
        // (not read back).
        QString appliedText;
        int applied = 0; // hunks written
        int skipped = 0; // hunks left out because they touch protected text or the layout
        // Every safe hunk was written (or there was none); false after a stop part-way.
        bool completed = true;
        // The application stopped answering part-way and did not answer again in time. The field
        // holds `appliedText`, or `sentText` once the application takes the change it was sent last
        // and has not answered (the same text when no change went unanswered).
        bool unanswered = false;
        QString sentText{};

        bool changed() const { return applied > 0; }
        friend bool operator==(const DiffApplication&, const DiffApplication&) = default;
    };

    // Writes the safe word hunks that turn `original` (the field's text from offset `at` on) into
    // `result`, one at a time from the last, checking before each that the field still holds the
    // expected text, and carrying `preservingCaretAt` along (else each write leaves the caret after
    // its text). With `Offsets::value`, `at` and the hunks are offsets of "AXValue" and are mapped
    // to range coordinates. A stop after one or more hunks returns a partial result; before the
    // first, it throws (focusChanged, textChanged, unsupportedTextLayout, the write's error). An
    // application that stops answering is waited for (ApplicationAnswer::patience) and the hunk it
    // was given is written whole once it answers; one that stays silent ends the application
    // `unanswered`, or throws `unanswered` when nothing was sent to it.
    // Each hunk is written with `options`.
    Task<DiffApplication> applyDiff(QString original, QString result, qsizetype at, AXElement element,
                                    qint32 appPID, std::optional<qsizetype> preservingCaretAt,
                                    WriteOptions options, Offsets offsets = Offsets::rangeText);

    // Replaces `expecting`, which starts at `range.location` (range coordinates; the span is always
    // the length of `expecting`), by `with`, writing only the part that differs, and puts the caret
    // at `caretAfter` (else after the new text). Equal texts only move the caret.
    Task<void> write(TextRange range, QString expecting, QString with, AXElement element, qint32 appPID,
                     std::optional<qsizetype> caretAfter, WriteOptions options);

    // Writes `text` in place of what an Accessibility capture read (its selection, or the whole
    // field), only while the field still holds what was captured. `caret` is the user's caret in
    // range coordinates, used for a selection capture with a known range; a whole-field write
    // carries the field's own caret through the change.
    Task<void> replace(TextCapture capture, QString text, std::function<bool()> shouldContinue,
                       std::optional<qsizetype> caret);

private:
    Platform platform_;
    std::shared_ptr<KeystrokeSender> keystrokes_;
    Pasteboard& pasteboard_;
    WriteEngine& engine_;
};

} // namespace tazel
