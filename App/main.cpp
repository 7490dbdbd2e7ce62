/*
 * Starts the Qt application and runs its event loop, or logs a warning and exits successfully when
 * no display is configured.
 */
#include "TazelKit/Support/Log.h"

#include <QApplication>
#include <QGuiApplication>
#include <QTimer>

#include <cstdlib>

int main(int argc, char** argv) {
    // Without any display there is nothing a menu-bar utility can do: say so and stop.
    const bool hasDisplay = !qEnvironmentVariableIsEmpty("DISPLAY") ||
                            !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
                            !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
    // Must be set before QApplication is built: its constructor aborts the process when no
    // platform plugin can start, and the warning below would never be logged.
    if (!hasDisplay) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tazel"));
    QApplication::setQuitOnLastWindowClosed(false);
    qCInfo(tazel::Log::app) << "Tazel launched";
    if (!hasDisplay) {
        qCWarning(tazel::Log::app) << "No display available; quitting";
        return EXIT_SUCCESS;
    }
    return app.exec();
}
