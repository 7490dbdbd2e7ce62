/*
 * Gives each settings tab its strings through switches without a default case, so a compiler that
 * warns about unhandled enumerators can point out a new tab. The reverse lookup compares against
 * those same raw values, so both directions stay in step.
 */
#include "TazelKit/Settings/SettingsTab.h"

namespace tazel {

QString SettingsTab::rawValue() const {
    switch (value_) {
    case general:
        return QStringLiteral("general");
    case writing:
        return QStringLiteral("writing");
    case apps:
        return QStringLiteral("apps");
    case provider:
        return QStringLiteral("provider");
    }
    // Reached only when the value matches no enumerator; the result is then a null string.
    return {};
}

QString SettingsTab::title() const {
    switch (value_) {
    case general:
        return QStringLiteral("General");
    case writing:
        return QStringLiteral("Writing");
    case apps:
        return QStringLiteral("Apps");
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

std::optional<SettingsTab> SettingsTab::fromRawValue(const QString& raw) {
    // A tab missing from `allCases()` is never found here, even if it has a raw value.
    for (const SettingsTab tab : allCases()) {
        if (tab.rawValue() == raw) {
            return tab;
        }
    }
    return std::nullopt;
}

} // namespace tazel
