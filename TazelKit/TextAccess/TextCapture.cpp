#include "TazelKit/TextAccess/TextCapture.h"

#include "TazelKit/TextAccess/CaretAnchor.h"

namespace tazel {

QString TextCapture::bundleIdentifier() const {
    if (!app) {
        return QStringLiteral("unknown");
    }
    return app->bundleIdentifier().value_or(QStringLiteral("unknown"));
}

std::optional<QRectF> TextCapture::anchorRect(const Screens& screens) const {
    if (!element) {
        return std::nullopt;
    }
    return CaretAnchor::rect(element, selectedRange, screens);
}

} // namespace tazel
