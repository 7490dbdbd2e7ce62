/*
 * Finds a caret rectangle by trying three sources in turn: the bounds of an empty range, the text
 * markers of the element and its ancestors, and the edges of neighbouring characters. The first
 * two are combined in `resolve`, the third is `characterBoundary`, and `rect` connects them to a
 * real element and converts the result for the screens. Every candidate is measured against size
 * limits, so an implausible rectangle counts as a missing one.
 */
#include "TazelKit/TextAccess/CaretAnchor.h"

#include "TazelKit/Support/ScreenGeometry.h"
#include "TazelKit/TextAccess/AXAttributes.h"

#include <cmath>
#include <limits>

namespace tazel::CaretAnchor {

namespace {

constexpr qsizetype maxIndex = std::numeric_limits<qsizetype>::max();
constexpr int markerWalkLimit = 8;
constexpr double lineTolerance = 2.0;

// Subtracting from the maximum avoids the overflow that adding location and length could cause, so
// `end()` can be computed for a range that passes.
bool usableRange(TextRange range) {
    return range.location >= 0 && range.length >= 0 && range.length <= maxIndex - range.location;
}

// A character 20 high may be up to 40 wide. Width and height need no separate finiteness test: NaN
// fails the comparisons, and the height limit also bounds the width.
bool passesCharacterRule(const QRectF& r) {
    return std::isfinite(r.x()) && std::isfinite(r.y()) && r.width() > 0 && r.width() <= 2 * r.height() &&
           r.height() > 0 && r.height() < 200;
}

double midY(const QRectF& r) {
    return r.y() + r.height() / 2;
}

bool onOneLine(const QRectF& a, const QRectF& b) {
    return std::abs(midY(a) - midY(b)) <= lineTolerance;
}

bool touches(double rightEdge, double leftEdge) {
    return std::abs(rightEdge - leftEdge) <= lineTolerance;
}

// The text-marker walk from the element up through at most seven ancestors.
std::optional<QRectF> markerBounds(const AXElement& element) {
    AXElement current = element;
    for (int step = 0; step < markerWalkLimit && current; ++step) {
        const auto markers =
            AX::attributeIfPresent<AXTextMarkerRange>(current, QStringLiteral("AXSelectedTextMarkerRange"));
        if (markers) {
            const auto length = AX::parameterizedAttribute<qint64>(
                current, QStringLiteral("AXLengthForTextMarkerRange"), *markers);
            // Only an empty marker range stands for a caret. With another length, or with bounds
            // that fail the caret rule, the walk goes on to the parent.
            if (length == 0) {
                if (auto found = validated(AX::parameterizedAttribute<QRectF>(
                        current, QStringLiteral("AXBoundsForTextMarkerRange"), *markers))) {
                    return found;
                }
            }
        }
        // The role is tested after the element's own markers, so a web area or window is still
        // asked before the walk ends there.
        const auto role = AX::role(current);
        if (role == QLatin1String("AXWebArea") || role == QLatin1String("AXWindow") ||
            role == QLatin1String("AXApplication")) {
            return std::nullopt;
        }
        current = AX::attributeIfPresent<AXElement>(current, QStringLiteral("AXParent")).value_or(nullptr);
    }
    return std::nullopt;
}

} // namespace

std::optional<QRectF> validated(std::optional<QRectF> rect) {
    if (!rect) {
        return std::nullopt;
    }
    const QRectF& r = *rect;
    const bool finite =
        std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height());
    if (finite && r.width() >= 0 && r.width() <= 4 && r.height() > 0 && r.height() < 200) {
        return rect;
    }
    return std::nullopt;
}

std::optional<QRectF> resolve(std::optional<TextRange> selection, const BoundsProbe& bounds,
                              const MarkerProbe& markerBounds) {
    if (selection) {
        if (!usableRange(*selection)) {
            return std::nullopt;
        }
        // The caret is looked for at the end of the selection: {3, 4} asks for the bounds of {7,
        // 0}.
        if (auto caret = validated(bounds(TextRange{selection->end(), 0}))) {
            return caret;
        }
        // The marker probe describes a caret, so it is not used for a selection that holds text.
        if (selection->length > 0) {
            return std::nullopt;
        }
    }
    return validated(markerBounds());
}

// Two neighbours are needed because the side on which they touch tells the direction of the text,
// and with it which edge of a character is the caret's.
std::optional<QRectF> characterBoundary(qsizetype index, const BoundsProbe& bounds) {
    if (index < 0 || index == maxIndex) {
        return std::nullopt;
    }
    const auto character = [&](qsizetype j) -> std::optional<QRectF> {
        if (j < 0 || j == maxIndex) {
            return std::nullopt;
        }
        const std::optional<QRectF> r = bounds(TextRange{j, 1});
        if (r && passesCharacterRule(*r)) {
            return r;
        }
        return std::nullopt;
    };
    const auto answer = [](double x, const QRectF& reference) {
        // A caret has no width; it takes its vertical extent from the character it stands beside.
        return std::optional<QRectF>(QRectF(x, reference.y(), 0, reference.height()));
    };
    const std::optional<QRectF> cur = character(index);
    const std::optional<QRectF> prev = index > 0 ? character(index - 1) : std::nullopt;
    // With the previous character at x 10 to 18 and the current one at 18 to 26, the caret is at
    // 18. In right-to-left text, with the current one at 18 to 26 and the previous at 26 to 34, it
    // is at 26.
    if (prev && cur && onOneLine(*prev, *cur)) {
        if (touches(prev->right(), cur->left())) {
            return answer(cur->left(), *cur);
        }
        if (touches(cur->right(), prev->left())) {
            return answer(cur->right(), *cur);
        }
        return std::nullopt;
    }
    // No usable character follows, as at the end of the text, so the two before the caret give the
    // direction: 10 to 18 and then 18 to 26 put it at 26.
    if (prev && !cur) {
        const std::optional<QRectF> before = index > 1 ? character(index - 2) : std::nullopt;
        if (!before || !onOneLine(*before, *prev)) {
            return std::nullopt;
        }
        if (touches(before->right(), prev->left())) {
            return answer(prev->right(), *prev);
        }
        if (touches(prev->right(), before->left())) {
            return answer(prev->left(), *prev);
        }
        return std::nullopt;
    }
    if (!cur) {
        return std::nullopt;
    }
    // Reached when there is no usable previous character or it is on another line, as at a line
    // start. The following character then gives the direction.
    const std::optional<QRectF> next = character(index + 1);
    if (!next || !onOneLine(*cur, *next)) {
        return std::nullopt;
    }
    if (touches(cur->right(), next->left())) {
        return answer(cur->left(), *cur);
    }
    if (touches(next->right(), cur->left())) {
        return answer(cur->right(), *cur);
    }
    return std::nullopt;
}

std::optional<QRectF> rect(const AXElement& element, std::optional<TextRange> selection,
                           const Screens& screens) {
    const std::optional<TextRange> range = selection ? selection : AX::selectedTextRange(element);
    const BoundsProbe probe = [&](TextRange r) { return AX::bounds(element, r); };
    std::optional<QRectF> found = resolve(range, probe, [&] { return markerBounds(element); });
    // Needs a known position, so it is skipped when no range could be read, even though the marker
    // probe may have been tried.
    if (!found && range && usableRange(*range)) {
        found = characterBoundary(range->end(), probe);
    }
    if (!found) {
        return std::nullopt;
    }
    return ScreenGeometry::cocoaRect(*found, screens);
}

} // namespace tazel::CaretAnchor
