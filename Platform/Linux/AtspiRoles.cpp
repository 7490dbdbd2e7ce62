/*
 * Translates an AT-SPI role number into an AX role name, and for a password field also a subrole,
 * through one switch that keeps no state and asks the bus nothing. The multi-line flag matters
 * just for the entry, spin button, text, paragraph and edit bar roles; the other cases are settled
 * by the role alone.
 */
#include "Platform/Linux/AtspiRoles.h"

#include <atspi/atspi.h>

namespace tazel::AtspiRoles {

Mapping map(int atspiRole, bool multiLine) {
    // Builds a mapping without a subrole, as each case but the password one needs. The name
    // arrives as a parameter, which QStringLiteral cannot take, so it is converted at run time.
    const auto named = [](const char* role) { return Mapping{QString::fromLatin1(role), std::nullopt}; };
    switch (static_cast<AtspiRole>(atspiRole)) {
    case ATSPI_ROLE_PASSWORD_TEXT:
        return Mapping{QStringLiteral("AXTextField"), QStringLiteral("AXSecureTextField")};
    case ATSPI_ROLE_ENTRY:
    case ATSPI_ROLE_SPIN_BUTTON:
        return named(multiLine ? "AXTextArea" : "AXTextField");
    case ATSPI_ROLE_TEXT:
    case ATSPI_ROLE_PARAGRAPH:
    case ATSPI_ROLE_EDITBAR:
        return named(multiLine ? "AXTextArea" : "AXTextField");
    case ATSPI_ROLE_DOCUMENT_TEXT:
        return named("AXTextArea");
    case ATSPI_ROLE_COMBO_BOX:
        return named("AXComboBox");
    case ATSPI_ROLE_DOCUMENT_WEB:
    case ATSPI_ROLE_DOCUMENT_FRAME:
        return named("AXWebArea");
    case ATSPI_ROLE_FRAME:
    case ATSPI_ROLE_WINDOW:
    case ATSPI_ROLE_DIALOG:
    case ATSPI_ROLE_ALERT:
    case ATSPI_ROLE_FILE_CHOOSER:
        return named("AXWindow");
    case ATSPI_ROLE_APPLICATION:
        return named("AXApplication");
    case ATSPI_ROLE_PUSH_BUTTON:
    case ATSPI_ROLE_TOGGLE_BUTTON:
        return named("AXButton");
    case ATSPI_ROLE_CHECK_BOX:
        return named("AXCheckBox");
    case ATSPI_ROLE_LABEL:
    case ATSPI_ROLE_STATIC:
        return named("AXStaticText");
    case ATSPI_ROLE_SCROLL_PANE:
        return named("AXScrollArea");
    case ATSPI_ROLE_MENU_BAR:
        return named("AXMenuBar");
    case ATSPI_ROLE_MENU:
        return named("AXMenu");
    case ATSPI_ROLE_MENU_ITEM:
        return named("AXMenuItem");
    case ATSPI_ROLE_LIST:
    case ATSPI_ROLE_LIST_BOX:
        return named("AXList");
    case ATSPI_ROLE_TABLE:
    case ATSPI_ROLE_TREE_TABLE:
        return named("AXTable");
    // A role without a case above still gets a name, so the caller never receives an empty role.
    default:
        return named("AXGroup");
    }
}

} // namespace tazel::AtspiRoles
