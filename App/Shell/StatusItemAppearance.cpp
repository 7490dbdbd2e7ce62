/*
 * Turns the state flags into an image, an opacity and a text, and an image into its symbol name,
 * keeping nothing between calls. Image and text are picked by two separate chains that test the
 * flags in the same order, so a new state needs the same rank in both.
 */
#include "App/Shell/StatusItemAppearance.h"

namespace tazel {

StatusItemAppearance StatusItemAppearance::of(const State& state) {
    StatusItemAppearance appearance;
    if (state.needsPermission) {
        appearance.image = Image::permissionWarning;
    } else if (state.paused) {
        appearance.image = Image::paused;
    }
    const bool working = state.busy || state.checking;
    // Checking alone gives 0.55, while checking in a paused program gives 1.0, so the pause symbol
    // stays at full strength.
    appearance.opacity = working && !state.paused && !state.needsPermission ? workingOpacity : 1.0;

    if (state.needsPermission) {
        appearance.text = QStringLiteral("Tazel \u2014 Accessibility permission needed");
    } else if (state.paused) {
        appearance.text = QStringLiteral("Tazel \u2014 Paused");
    } else if (state.busy) {
        appearance.text = QStringLiteral("Tazel \u2014 Working");
    } else if (state.checking) {
        appearance.text = QStringLiteral("Tazel \u2014 Checking text");
    } else {
        appearance.text = QStringLiteral("Tazel \u00B7 ") + state.modeDescription;
    }
    return appearance;
}

QString StatusItemAppearance::symbolName(Image image) {
    switch (image) {
    case Image::permissionWarning:
        return QStringLiteral("exclamationmark.triangle");
    case Image::paused:
        return QStringLiteral("pause.circle");
    case Image::brand:
        break;
    }
    return {};
}

} // namespace tazel
