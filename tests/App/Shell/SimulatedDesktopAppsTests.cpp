#include "App/Shell/SimulatedDesktopWindow.h"
#include "Platform/Simulated/SimulatedDesktop.h"
#include "tests/Common/QtPrinters.h"

#include <QGroupBox>

#include <gtest/gtest.h>

namespace tazel {
namespace {

// The window of `tazel --simulated-desktop` offers applications a Linux user knows, under their
// desktop-file IDs, and titles their fields with the applications' names.
TEST(SimulatedDesktopWindowApps, AreATextEditorAndANotesApplicationOfThisDesktop) {
    SimulatedDesktop desktop([] { return 0.0; });
    const SimulatedDesktopWindow window(desktop, {}, true);
    QStringList found;
    for (const AppRef& app : desktop.workspace().runningApplications()) {
        found << app->bundleIdentifier().value_or(QString()) + u'=' +
                     app->localizedName().value_or(QString());
    }
    EXPECT_EQ(found, (QStringList{u"org.gnome.TextEditor=Text Editor"_qs, u"org.gnome.Notes=Notes"_qs}));
    QStringList boxes;
    for (const QGroupBox* box : window.findChildren<QGroupBox*>()) {
        boxes << box->title();
    }
    EXPECT_EQ(boxes, (QStringList{u"Text Editor"_qs, u"Notes"_qs}));
}

} // namespace
} // namespace tazel
