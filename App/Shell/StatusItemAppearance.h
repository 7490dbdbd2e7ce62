#pragma once

#include <QString>

namespace tazel {

// What the status item shows for the program's state: one of three images, its transparency and
// the text used as tool tip and accessibility label. A pure function of the state.
struct StatusItemAppearance {
    enum class Image { brand, permissionWarning, paused };

    struct State {
        bool busy = false;            // a manual fix runs
        bool checking = false;        // always-on checking runs
        bool paused = false;          // the user paused the program
        bool needsPermission = false; // Accessibility trust is missing
        QString modeDescription = QStringLiteral("Message");
    };

    Image image = Image::brand;
    double opacity = 1.0;
    QString text;

    // The missing permission wins over the pause, the pause over work; the item is dimmed only
    // while work runs in a state that shows the brand image.
    static StatusItemAppearance of(const State& state);
    // The symbol drawn for the image ("exclamationmark.triangle", "pause.circle"); empty for the
    // brand mark.
    static QString symbolName(Image image);

    static constexpr double workingOpacity = 0.55;

    bool operator==(const StatusItemAppearance&) const = default;
};

} // namespace tazel
