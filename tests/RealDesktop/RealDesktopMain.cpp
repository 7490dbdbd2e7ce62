#include "tests/RealDesktop/RealDesktop.h"

#include <QApplication>

#include <cstdio>

// The real-desktop tests start their own session before the QApplication, so that it and every
// D-Bus connection of this process belong to that session. Only a display that cannot start
// skips them; any other failure to set the session up fails the run.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QString problem;
    bool noDisplay = false;
    auto session = tazel::test::DesktopSession::start(problem, noDisplay);
    if (!session && !noDisplay) {
        std::fprintf(stderr, "The real-desktop session did not start: %s\n", qUtf8Printable(problem));
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", session ? "xcb" : "offscreen");
    QApplication app(argc, argv);
    if (!session) {
        std::fprintf(stderr, "Skipping the real-desktop tests: %s\n", qUtf8Printable(problem));
        tazel::test::RealDesktop::skipWith("no display: " + problem);
    } else if (!tazel::test::RealDesktop::start(std::move(session), problem)) {
        std::fprintf(stderr, "The real desktop did not start: %s\n", qUtf8Printable(problem));
        return 1;
    }
    const int result = RUN_ALL_TESTS();
    tazel::test::RealDesktop::stop();
    return result;
}
