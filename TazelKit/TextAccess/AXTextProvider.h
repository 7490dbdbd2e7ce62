#pragma once

#include "Platform/Platform.h"
#include "TazelKit/TextAccess/AXTextProjection.h"
#include "TazelKit/TextAccess/KeystrokeSender.h"
#include "TazelKit/TextAccess/TextAccessError.h"
#include "TazelKit/TextAccess/TextCapture.h"

#include <QSet>
#include <QStringList>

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

private:
    // Applications whose direct range replacement proved to be ignored; in memory until quit.
    static QSet<QString>& directReplaceIgnoredApps();

    Platform platform_;
    std::shared_ptr<KeystrokeSender> keystrokes_;
    Pasteboard& pasteboard_;
};

} // namespace tazel
