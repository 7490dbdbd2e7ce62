#pragma once

#include "Platform/AXUIElement.h"
#include "Platform/RunningApplication.h"
#include "Platform/Screens.h"
#include "Platform/TextRange.h"
#include "TazelKit/TextAccess/TextPath.h"

#include <QRectF>
#include <QString>

#include <optional>

namespace tazel {

// The text read from the focused field of another application, and where it came from: the
// selection or the whole value (Accessibility), or what a copy delivered (clipboard). Holds the
// element and application references strongly.
struct TextCapture {
    QString text;
    bool hadSelection = false;
    std::optional<TextRange> selectedRange; // where `text` lies in the field, when known
    AXElement element;                      // absent on the clipboard path
    AppRef app;
    TextPath path = TextPath::ax;

    // The application's bundle identifier; "unknown" without application or identifier.
    QString bundleIdentifier() const;
    // The caret rectangle for the element and selected range (screen coordinates, origin bottom
    // left); nothing without element or when no probe gives a plausible rectangle.
    std::optional<QRectF> anchorRect(const Screens& screens) const;
};

} // namespace tazel
