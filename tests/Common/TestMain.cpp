#include "TazelKit/Support/Async/TaskShutdown.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QTemporaryDir>

// Every test program runs inside a Qt application on the offscreen platform, with the font that
// widget tests measure against pinned.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Widgets paint at device pixel ratio 2, as on a high-density screen, so that symbols and
    // pixmaps are drawn (and overlay shots show them) as sharp as such a screen shows them.
    if (qEnvironmentVariableIsEmpty("QT_SCALE_FACTOR")) {
        qputenv("QT_SCALE_FACTOR", "2");
    }
    // Nothing a test does may touch the user's own configuration: the shared user defaults and
    // every other per-user file land in a folder that is removed when the tests end.
    const QTemporaryDir configHome;
    qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());
    QApplication app(argc, argv);
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans")));
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // Work a test left behind ends before the application (and Qt's logging) goes.
    tazel::shutdownTasks();
    return result;
}
