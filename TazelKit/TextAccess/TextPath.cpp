#include "TazelKit/TextAccess/TextPath.h"

namespace tazel::TextPathCoding {

QString rawValue(TextPath path) {
    return path == TextPath::ax ? QStringLiteral("ax") : QStringLiteral("pasteboard");
}

std::optional<TextPath> fromRawValue(const QString& raw) {
    if (raw == QLatin1String("ax")) {
        return TextPath::ax;
    }
    if (raw == QLatin1String("pasteboard")) {
        return TextPath::pasteboard;
    }
    return std::nullopt;
}

} // namespace tazel::TextPathCoding
