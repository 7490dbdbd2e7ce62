/*
 * Turns the printed values of desktop settings into preference flags. The watch hands each set of
 * values to one method, which builds a fresh set of flags, compares it with the stored one and
 * announces only a real difference. Readers use the stored flags and do not wait for the watch.
 */
#include "TazelKit/Overlay/DesktopDisplayPreferences.h"

namespace tazel {

namespace {

const QString interfaceSchema = QStringLiteral("org.gnome.desktop.interface");
const QString accessibilitySchema = QStringLiteral("org.gnome.desktop.a11y.interface");
const QString enableAnimations = QStringLiteral("enable-animations");
const QString highContrast = QStringLiteral("high-contrast");
const QString colorScheme = QStringLiteral("color-scheme");

std::optional<QString> printedValue(const DesktopDisplayPreferences::Printed& printed, const QString& key) {
    const auto found = printed.find(key);
    return found == printed.end() ? std::nullopt : std::optional<QString>(found->second.trimmed());
}

} // namespace

std::shared_ptr<DisplayPreferences> DisplayPreferences::system() {
    return std::make_shared<DesktopDisplayPreferences>();
}

const std::vector<GSettingsWatch::Key>& DesktopDisplayPreferences::keys() {
    static const std::vector<GSettingsWatch::Key> watched{
        {interfaceSchema, enableAnimations},
        {accessibilitySchema, highContrast},
        {interfaceSchema, colorScheme},
    };
    return watched;
}

// The callback captures this; the watch is declared after the values it writes to, so it is
// destroyed before them.
DesktopDisplayPreferences::DesktopDisplayPreferences()
    : watch_(std::make_unique<GSettingsWatch>(keys(), [this](const Printed& printed) { take(printed); })) {
}

DesktopDisplayPreferences::DesktopDisplayPreferences(Unwatched) {
}

DesktopDisplayPreferences::~DesktopDisplayPreferences() = default;

void DesktopDisplayPreferences::take(const Printed& printed) {
    Values values;
    // An unset key compares unequal to any text, so only an explicit "false" reduces motion.
    values.reduceMotion = printedValue(printed, enableAnimations) == QStringLiteral("false");
    values.increasedContrast = printedValue(printed, highContrast) == QStringLiteral("true");
    values.darkAppearance =
        printedValue(printed, colorScheme).value_or(QString()).contains(QStringLiteral("dark"));
    if (values == values_) {
        return;
    }
    // Stored before the announcement, so that listeners who read back at once see the new flags.
    values_ = values;
    notifyChanged();
}

} // namespace tazel
