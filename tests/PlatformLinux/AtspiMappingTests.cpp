/*
 * Checks two conversions with tables of cases: accessibility roles from AT-SPI to AX role names,
 * and desktop rectangles to coordinates whose y axis grows upward from the primary screen's bottom
 * edge. Each row goes through one call and is compared whole, so a new role or screen layout is
 * covered by adding a row.
 */
#include "Platform/Linux/AtspiRoles.h"
#include "Platform/Linux/LinuxScreens.h"

#include <atspi/atspi.h>

#include <gtest/gtest.h>

namespace tazel {

namespace {

TEST(AtspiRolesTest, MapsTextRolesAndThePasswordField) {
    struct Case {
        AtspiRole role;
        bool multiLine;
        const char* expected;
        std::optional<QString> subrole;
    };
    // ATSPI_ROLE_TEXT stands here with both values because the multi-line state alone decides
    // between field and area; document text is an area even without it.
    const std::vector<Case> cases{
        {ATSPI_ROLE_ENTRY, false, "AXTextField", std::nullopt},
        {ATSPI_ROLE_TEXT, false, "AXTextField", std::nullopt},
        {ATSPI_ROLE_TEXT, true, "AXTextArea", std::nullopt},
        {ATSPI_ROLE_PARAGRAPH, true, "AXTextArea", std::nullopt},
        {ATSPI_ROLE_DOCUMENT_TEXT, false, "AXTextArea", std::nullopt},
        {ATSPI_ROLE_PASSWORD_TEXT, false, "AXTextField", QStringLiteral("AXSecureTextField")},
        {ATSPI_ROLE_COMBO_BOX, false, "AXComboBox", std::nullopt},
        {ATSPI_ROLE_DOCUMENT_WEB, false, "AXWebArea", std::nullopt},
        {ATSPI_ROLE_FRAME, false, "AXWindow", std::nullopt},
        {ATSPI_ROLE_APPLICATION, false, "AXApplication", std::nullopt},
        {ATSPI_ROLE_PANEL, false, "AXGroup", std::nullopt},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.expected);
        const AtspiRoles::Mapping mapping = AtspiRoles::map(entry.role, entry.multiLine);
        EXPECT_EQ(mapping.role, QString::fromLatin1(entry.expected));
        // Comparing the optionals also catches a subrole that appears where none belongs.
        EXPECT_EQ(mapping.subrole, entry.subrole);
    }
}

TEST(LinuxScreensTest, MirrorsYAboutThePrimaryScreensBottomEdge) {
    const QRectF primary(0, 0, 1920, 1080);
    struct Case {
        QRectF desktop;
        QRectF expected;
    };
    // The new y is the primary height minus the rectangle's lower edge: for the higher screen,
    // 1080 - (-200 + 1024) = 256. x and size stay.
    const std::vector<Case> cases{
        {primary, QRectF(0, 0, 1920, 1080)},
        {QRectF(0, 0, 1920, 1050), QRectF(0, 30, 1920, 1050)},           // a panel at the bottom
        {QRectF(0, 30, 1920, 1050), QRectF(0, 0, 1920, 1050)},           // a panel at the top
        {QRectF(1920, -200, 1280, 1024), QRectF(1920, 256, 1280, 1024)}, // a screen to the right, higher
        {QRectF(100, 50, 0, 0), QRectF(100, 1030, 0, 0)},                // a point
    };
    for (const Case& entry : cases) {
        EXPECT_EQ(LinuxScreens::fromDesktop(entry.desktop, primary), entry.expected);
    }
}

} // namespace

} // namespace tazel
