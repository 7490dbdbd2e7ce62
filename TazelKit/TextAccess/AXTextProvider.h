#pragma once

#include "Platform/Platform.h"
#include "TazelKit/Support/Async/Task.h"
#include "TazelKit/TextAccess/AXTextProjection.h"
#include "TazelKit/TextAccess/KeystrokeSender.h"
#include "TazelKit/TextAccess/TextAccessError.h"
#include "TazelKit/TextAccess/TextCapture.h"
#include "TazelKit/TextAccess/WriteEngine.h"
#include "TazelKit/TextAccess/WriteOptions.h"

#include <QSet>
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
    using WriteRecovery = tazel::WriteRecovery;
    using ActiveWrite = tazel::ActiveWrite;

    // Roles accepted as text fields without further tests.
    static const QStringList& editableRoles();

    // The engine must outlive the provider.
    AXTextProvider(Platform platform, std::shared_ptr<KeystrokeSender> keystrokes, Pasteboard& pasteboard,
                   WriteEngine& engine);

    Platform& platform() { return platform_; }
    KeystrokeSender& keystrokes() { return *keystrokes_; }
    Pasteboard& pasteboard() { return pasteboard_; }
    WriteEngine& engine() { return engine_; }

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
    static inline const QString& selectedTextWriteIgnoredAppsKey =
        WriteEngine::selectedTextWriteIgnoredAppsKey;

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
    // The user's clipboard is put back once the paste shows (or 0.8 s after the key, for an editor
    // that never shows it), unless somebody else wrote to it meanwhile. Does not verify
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

    // ---- Writing: primitives, the verified range write, recovery of an interrupted write ----
    // Everything below runs on the main thread; waits are task sleeps that a cancelled task ends.

    // The write engine: replaces `range` (which must still read `expecting`) by `with`, by the first
    // way of writing whose effect is read back, learns which ways an application ignores, and puts
    // the caret at `caret`. Throws TextAccessError (focusChanged, secureField, textChanged,
    // accessibility, writeVerificationFailed) or an error of the paste. Called by the range write.
    Task<void> writeCore(TextRange range, QString expecting, QString with, AXElement element, qint32 appPID,
                         qsizetype caret, WriteOptions options);

    // Reads the written stretch (`range`: its location and the length of `expected`) back until it
    // reads `expected` followed by `tail` (and the value has `expectedTotalLength` units, when
    // given) or `timeout` seconds have passed; calls `onVerified` just before answering true.
    Task<bool> verifyWrite(TextRange range, QString expected, QString tail,
                           std::optional<qsizetype> expectedTotalLength, AXElement element, double timeout,
                           std::function<void()> onVerified);
    // The platform's direct range replacement; true when the platform reports it done.
    static bool replaceRangeDirectly(TextRange range, const QString& with, const AXElement& element);
    // Sets the whole value with `range` replaced, for short single-line values without protected
    // spans; true when the value was set.
    Task<bool> replaceWholeValue(TextRange range, QString expecting, QString with, AXElement element,
                                 AppRef app);
    // Gives the element the focus back when it reports that it lost it; true when it did.
    Task<bool> refocusIfNeeded(AXElement element, AppRef app);

    // A range and both texts widened by one unchanged neighbouring character of the field.
    struct Anchored {
        TextRange range;
        QString expected;
        QString replacement;
        friend bool operator==(const Anchored&, const Anchored&) = default;
    };
    static Anchored anchored(TextRange range, const QString& expected, const QString& replacement,
                             const AXElement& element);
    // The same, never across a separator that exists only in the value unless the neighbour lies in
    // `span` (the stretch the caller replaces); nothing when such a separator borders the edit and
    // no neighbour can be taken.
    static std::optional<Anchored> anchoredWithin(TextRange range, const QString& expected,
                                                  const QString& replacement, const AXElement& element,
                                                  std::optional<TextRange> span);

private:
    struct WriteCall;
    Task<void> runStrategies(WriteCall& call);
    Task<void> finishConfirmedWrite(WriteCall& call);
    // Whether the element's value has the expected length; an unreadable value, or one that is not
    // a string, does not count against it.
    static bool valueLengthAgrees(const AXElement& element, std::optional<qsizetype> expectedLength);
    // ---- end of writing ----

public:
    // ---- Diff application, the single-range write and the replacement of a captured field ----
    // All run on the main thread and take the caller's continuation test (`shouldContinue`; empty
    // means no condition), which stops them with focusChanged when it answers false.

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

        bool changed() const { return applied > 0; }
        friend bool operator==(const DiffApplication&, const DiffApplication&) = default;
    };

    // Writes the safe word hunks that turn `original` (the field's text from offset `at` on) into
    // `result`, one at a time from the last, checking before each that the field still holds the
    // expected text, and carrying `preservingCaretAt` along (else each write leaves the caret after
    // its text). With `Offsets::value`, `at` and the hunks are offsets of "AXValue" and are mapped
    // to range coordinates. A stop after one or more hunks returns a partial result; before the
    // first, it throws (focusChanged, textChanged, unsupportedTextLayout, the write's error).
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
