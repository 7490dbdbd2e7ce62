/*
 * Turns an item and its look into a configured pill button owned by the caller; the look's three
 * flags decide its colour, its saved, focused and checked states, and the wording added for screen
 * readers and tooltips.
 */
#include "TazelKit/Overlay/ActionPill.h"

#include "TazelKit/Overlay/ActionBarTrack.h"
#include "TazelKit/Overlay/OverlayFont.h"
#include "TazelKit/Overlay/TazelPalette.h"

namespace tazel::ActionPill {

QString accessibilityLabel(const ActionBarItem& item, Look look) {
    QString label = item.title == QString::fromUtf8(moreTitle) ? QStringLiteral("More actions") : item.title;
    if (look.isDefault) {
        label += QStringLiteral(", active mode");
    }
    return label;
}

QString toolTip(Look look) {
    return look.isMode ? QStringLiteral("Choose this writing mode for the current app")
                       : QStringLiteral("Use this action once");
}

std::unique_ptr<CommandPillButton> make(const ActionBarItem& item, Look look, double width,
                                        std::shared_ptr<const DisplayPreferences> preferences) {
    CommandPillButton::Label label;
    label.title = item.title;
    label.symbolName = item.symbolName;
    label.font = overlayFont(ActionBarTrack::titlePoints);
    label.colour = look.selected ? TazelPalette::buttonInk() : TazelPalette::ink();
    label.horizontalPadding = 5;
    // Set explicitly so that the pill takes the column's width instead of its natural one.
    label.width = width;
    label.height = ActionBarTrack::rowHeight;
    label.centred = item.title == QString::fromUtf8(moreTitle);
    auto pill = std::make_unique<CommandPillButton>(label, std::move(preferences));
    // With the keyboard on a mode that is not the default, the pill is focused but neither saved
    // nor checked; a selected action is all three.
    pill->setSaved(look.isMode ? look.isDefault : look.selected);
    pill->setFocusedLook(look.selected);
    pill->setAccessibleName(accessibilityLabel(item, look));
    pill->setToolTip(toolTip(look));
    // The selected trait: the mode in use, or the chosen action.
    pill->setCheckable(true);
    // Must follow setCheckable(true): Qt ignores setChecked on a button that is not checkable.
    pill->setChecked(look.isMode ? look.isDefault : look.selected);
    return pill;
}

} // namespace tazel::ActionPill
