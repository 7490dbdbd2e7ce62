/*
 * Decides whether a field is a search or address field, from its subrole first and then from
 * marker words in its placeholder and identifier.
 */
#include "TazelKit/Zub/FieldMetadata.h"

namespace tazel {

bool FieldMetadata::looksLikeSearchOrAddress(const std::optional<QString>& subrole,
                                             const std::optional<QString>& placeholder,
                                             const std::optional<QString>& identifier) {
    if (subrole == QStringLiteral("AXSearchField")) {
        return true;
    }
    // The space keeps a marker from forming across the two: "sea" and "rch" give "sea rch", which
    // does not match.
    const QString described =
        (placeholder.value_or(QString()) + QLatin1Char(' ') + identifier.value_or(QString())).toLower();
    for (const char* marker : {"search", "address bar", "urlbar", "omnibox"}) {
        if (described.contains(QLatin1String(marker))) {
            return true;
        }
    }
    return false;
}

} // namespace tazel
