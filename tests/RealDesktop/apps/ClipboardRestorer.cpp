// A program that takes the clipboard road once and then waits to be ended, for the real-desktop
// tests of the clipboard given back: it saves the user's clipboard, puts a text of its own on it,
// puts the saved clipboard back (so that it owns it), prints "restored", and quits in order when
// its standard input closes; Qt then hands what it owns to a clipboard manager, if one runs.
#include "Platform/Linux/LinuxPasteboard.h"
#include "TazelKit/Support/Async/Async.h"
#include "TazelKit/TextAccess/PasteboardSnapshot.h"

#include <QGuiApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

using namespace tazel;

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication application(argc, argv);
    LinuxPasteboard pasteboard(*QGuiApplication::clipboard());
    const ScopedTask road = spawn([&]() -> Task<void> {
        const PasteboardSnapshot saved = co_await PasteboardSnapshot::take(pasteboard);
        pasteboard.clearContents();
        PasteboardItem item;
        item.setString(PasteboardType::string, QStringLiteral("the program's own text"));
        item.setData(PasteboardType::concealed, {});
        pasteboard.writeItems({item});
        saved.restore(pasteboard);
        std::puts("restored");
        std::fflush(stdout);
    });
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
            QGuiApplication::quit();
        }
    });
    const int status = QGuiApplication::exec();
    shutdownTasks();
    return status;
}
