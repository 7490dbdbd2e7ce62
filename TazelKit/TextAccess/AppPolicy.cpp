/*
 * Turns a policy into its English label, with an empty string for a value outside the four cases.
 */
#include "TazelKit/TextAccess/AppPolicy.h"

namespace tazel {

QString AppPolicy::title() const {
    switch (value_) {
    case auto_:
        return QStringLiteral("Automatic");
    case ax:
        return QStringLiteral("Accessibility only");
    case pasteboard:
        return QStringLiteral("Clipboard");
    case disabled:
        return QStringLiteral("Disabled");
    }
    return {};
}

} // namespace tazel
