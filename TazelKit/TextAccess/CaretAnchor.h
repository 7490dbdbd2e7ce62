#pragma once

#include "Platform/AXUIElement.h"
#include "Platform/Screens.h"
#include "Platform/TextRange.h"

#include <QRectF>

#include <functional>
#include <optional>

// The screen rectangle of a text element's caret (or of the end of its selection), found through
// three Accessibility probes one after the other and accepted only within plausibility limits, so
// that overlays can stand next to the text. Stateless; never throws or logs.
namespace tazel::CaretAnchor {

using BoundsProbe = std::function<std::optional<QRectF>(TextRange range)>;
using MarkerProbe = std::function<std::optional<QRectF>()>;

// The caret rectangle in screen coordinates (origin bottom left), or nothing. Without `selection`
// the element's own selected range is read.
std::optional<QRectF> rect(const AXElement& element, std::optional<TextRange> selection,
                           const Screens& screens);

// The rectangle when it passes the caret rule: finite, width 0 to 4, height above 0 and below 200.
std::optional<QRectF> validated(std::optional<QRectF> rect);

// The caret's own bounds and, for a caret or no range, the text-marker bounds, with the probes
// passed in; in the probes' coordinates.
std::optional<QRectF> resolve(std::optional<TextRange> selection, const BoundsProbe& bounds,
                              const MarkerProbe& markerBounds);

// The caret on the shared edge of two neighbouring characters on one line, from the bounds of
// one-character ranges; in the probe's coordinates.
std::optional<QRectF> characterBoundary(qsizetype index, const BoundsProbe& bounds);

} // namespace tazel::CaretAnchor
