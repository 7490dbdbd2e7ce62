/*
 * Turns process signals into calls on the main loop by way of a non-blocking pipe. The constructor
 * makes the pipe, publishes its write end, starts the notifier and only then installs the handler,
 * so a signal that gets through finds a reader. The handler writes one byte, the notifier wakes
 * `readPending`, and that calls the owner's callback. The destructor goes the other way round,
 * signals first, so that new ones no longer head for a pipe about to close.
 */
#include "App/Shell/QuitSignals.h"

#include "TazelKit/Support/Log.h"

#include <QSocketNotifier>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace tazel {

namespace {

constexpr std::array quitSignals{SIGTERM, SIGHUP, SIGINT};

// Where the handler writes: the one thing a signal handler may reach.
std::atomic<int> signalPipe{-1};

void writeSignal(int signal) {
    // `write` may change errno, and the code interrupted here may be just about to read it.
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const auto written = ::write(signalPipe.load(), &byte, 1);
    errno = saved;
}

} // namespace

QuitSignals::QuitSignals(std::function<void(int signal)> onSignal) : onSignal_(std::move(onSignal)) {
    // Non-blocking at both ends: the handler can't hang on a full pipe, and the loop in
    // `readPending` ends once the pipe is empty.
    if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
        qCWarning(Log::app) << "No pipe for the quit signals; they end the program at once";
        return;
    }
    int none = -1;
    // The exchange succeeds only while the slot holds -1, so a second live instance stops the
    // program here.
    if (!signalPipe.compare_exchange_strong(none, pipe_[1])) {
        qFatal("QuitSignals: only one may exist at a time");
    }
    notifier_ = std::make_unique<QSocketNotifier>(pipe_[0], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                     [this] { readPending(); });
    struct sigaction action {};
    action.sa_handler = writeSignal;
    sigemptyset(&action.sa_mask);
    // System calls that a signal interrupts are resumed where possible instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    for (const int signal : quitSignals) {
        ::sigaction(signal, &action, nullptr);
    }
}

QuitSignals::~QuitSignals() {
    // Without a notifier the pipe was never made and no handler installed, so there is nothing to
    // undo.
    if (!notifier_) {
        return;
    }
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int signal : quitSignals) {
        ::sigaction(signal, &action, nullptr);
    }
    notifier_.reset();
    signalPipe = -1;
    ::close(pipe_[0]);
    ::close(pipe_[1]);
}

QString QuitSignals::name(int signal) {
    switch (signal) {
    case SIGTERM:
        return QStringLiteral("SIGTERM");
    case SIGHUP:
        return QStringLiteral("SIGHUP");
    case SIGINT:
        return QStringLiteral("SIGINT");
    default:
        return QStringLiteral("signal %1").arg(signal);
    }
}

void QuitSignals::readPending() {
    unsigned char byte = 0;
    while (::read(pipe_[0], &byte, 1) == 1) {
        qCInfo(Log::app).noquote() << "Quitting on" << name(byte);
        if (onSignal_) {
            onSignal_(byte);
        }
    }
}

} // namespace tazel
