#pragma once

#include <QString>

#include <functional>
#include <memory>

class QSocketNotifier;

namespace tazel {

// The signals that ask the process to end (SIGTERM at logout or from a service manager, SIGHUP
// when its terminal goes, SIGINT for Ctrl+C) as a call on the main loop, so that they end the
// program as its own Quit does: the handler only writes the signal's number into a pipe whose other
// end a socket notifier watches. While it lives those signals no longer end the process at once;
// afterwards they do again. One at a time, made on the main thread.
class QuitSignals {
public:
    explicit QuitSignals(std::function<void(int signal)> onSignal);
    ~QuitSignals();
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

    // "SIGTERM", "SIGHUP", "SIGINT".
    static QString name(int signal);

private:
    void readPending();

    std::function<void(int)> onSignal_;
    int pipe_[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace tazel
