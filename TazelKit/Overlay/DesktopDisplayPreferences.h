#pragma once

#include "TazelKit/Overlay/DisplayPreferences.h"

#include <QElapsedTimer>
#include <QString>

#include <functional>
#include <optional>

namespace tazel {

// Display preferences read from the desktop's settings database (GNOME and freedesktop keys through
// `gsettings`): animations switched off mean reduced motion, the high-contrast switch means increased
// contrast, and a "prefer-dark" colour scheme means the dark appearance. GNOME has no setting to
// reduce transparency; the high-contrast switch stands in for it. Values are cached for a few
// seconds so that a fade never waits on the settings reader; a read that finds other values than
// the cached ones announces `changed`.
class DesktopDisplayPreferences final : public DisplayPreferences {
public:
    // Reads one key of a schema and returns its printed value, or none when it cannot be read.
    using Reader = std::function<std::optional<QString>(const QString& schema, const QString& key)>;

    explicit DesktopDisplayPreferences(Reader reader = gsettingsReader());

    bool reduceMotion() const override;
    bool increasedContrast() const override;
    bool reduceTransparency() const override;
    bool darkAppearance() const override;

    // Reads the settings now, announcing `changed` when they differ from the values read before.
    void refresh() const;

    // Runs `gsettings get SCHEMA KEY` with a short time-out.
    static Reader gsettingsReader();

private:
    struct Values {
        bool reduceMotion = false;
        bool increasedContrast = false;
        bool darkAppearance = false;
        friend bool operator==(const Values&, const Values&) = default;
    };
    const Values& values() const;

    Reader reader_;
    mutable std::optional<Values> cached_;
    mutable QElapsedTimer age_;
};

} // namespace tazel
