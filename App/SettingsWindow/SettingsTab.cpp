/*
 * Maps each tab to its title and symbol name; a new tab needs a case in both switches, or it gets
 * an empty string.
 */
#include "App/SettingsWindow/SettingsTab.h"

namespace tazel {

QString SettingsTab::title() const {
    switch (value_) {
    case general:
        return QStringLiteral("General");
    case writing:
        return QStringLiteral("Writing");
    case apps:
        return QStringLiteral("Apps");
    // Only the shown title says "Advanced"; the raw value stays "provider".
    case provider:
        return QStringLiteral("Advanced");
    }
    return {};
}

QString SettingsTab::symbol() const {
    switch (value_) {
    case general:
        return QStringLiteral("gearshape");
    case writing:
        return QStringLiteral("text.alignleft");
    case apps:
        return QStringLiteral("app.badge");
    case provider:
        return QStringLiteral("slider.horizontal.3");
    }
    return {};
}

} // namespace tazel
