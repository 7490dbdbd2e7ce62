#pragma once

#include "TazelKit/Overlay/DisplayPreferences.h"
#include "TazelKit/Support/GSettingsWatch.h"

#include <QString>

#include <map>
#include <memory>

namespace tazel {

// Display preferences from the desktop's settings database (the GNOME and freedesktop keys):
// animations switched off mean reduced motion, the high-contrast switch means increased contrast,
// and a "prefer-dark" colour scheme means the dark appearance. GNOME has no setting to reduce
// transparency; the high-contrast switch stands in for it. The settings are read in this process
// on a thread of their own and followed through their change signal; every reader answers from
// the last values at once (the defaults until the first values arrive), and `changed` is
// announced when new values give other preferences.
class DesktopDisplayPreferences final : public DisplayPreferences {
public:
    // Printed values of the desktop's keys by key name ("enable-animations" -> "false").
    using Printed = std::map<QString, QString>;

    // Follows the running desktop's settings.
    DesktopDisplayPreferences();
    // Follows nothing: only `take` gives it values.
    struct Unwatched {};
    explicit DesktopDisplayPreferences(Unwatched);
    ~DesktopDisplayPreferences() override;

    bool reduceMotion() const override { return values_.reduceMotion; }
    bool increasedContrast() const override { return values_.increasedContrast; }
    bool reduceTransparency() const override { return values_.increasedContrast; }
    bool darkAppearance() const override { return values_.darkAppearance; }

    // New values of the keys (a key left out is unset); announces `changed` when the preferences
    // they give differ from the present ones. Main thread.
    void take(const Printed& printed);

    // The keys the preferences are read from.
    static const std::vector<GSettingsWatch::Key>& keys();

private:
    struct Values {
        bool reduceMotion = false;
        bool increasedContrast = false;
        bool darkAppearance = false;
        friend bool operator==(const Values&, const Values&) = default;
    };

    Values values_;
    std::unique_ptr<GSettingsWatch> watch_;
};

} // namespace tazel
