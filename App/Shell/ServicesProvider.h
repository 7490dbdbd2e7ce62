#pragma once

#include "TazelKit/Support/Async/Clock.h"
#include "TazelKit/Support/Async/Task.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tazel {

// The "Fix text" service other programs call with a selection: it runs the fix in a task and
// answers once, with the fixed text (the text as received when there is nothing to change) or a
// message for the caller. The caller is never kept waiting longer than 12 s of uptime (a change
// of the wall clock neither stretches nor cuts it): then the fix is cancelled and the answer is
// the time-out message. Nothing waits in a nested event loop; answers arrive on the main thread.
//
// A service call needs no gesture of the user, so it is refused while the program is paused, and
// a text longer than 24,000 UTF-16 units is refused before any work. Each call is a request to the
// AI connection that no scheduler paces, and any program of the user may call: one runs at a
// time, and a call that comes while one runs is refused at once.
class ServicesProvider {
public:
    // The fix: the fixed text, or none when nothing changes. Its errors' descriptions reach the
    // caller.
    using Fix = std::function<Task<std::optional<QString>>(QString text)>;

    // The one answer to a request: the text to hand back, or an error message.
    struct Answer {
        std::optional<QString> text;
        QString error;

        static Answer success(QString text) { return {std::move(text), {}}; }
        static Answer failure(QString message) { return {std::nullopt, std::move(message)}; }
        bool operator==(const Answer&) const = default;
    };
    using Reply = std::function<void(const Answer& answer)>;

    static constexpr double timeoutSeconds = 12.0;
    static constexpr qsizetype maximumLength = 24000; // UTF-16 units
    static inline const QString noTextMessage = QStringLiteral("No text was selected.");
    static inline const QString timedOutMessage = QStringLiteral("Tazel timed out. Text left unchanged.");
    static inline const QString pausedMessage = QStringLiteral("Tazel is paused");
    static inline const QString tooLongMessage = QStringLiteral("Try a shorter piece of text.");
    static inline const QString busyMessage =
        QStringLiteral("Tazel is already fixing a text. Try again when it is done.");

    struct Services {
        Fix fix;
        std::function<bool()> isPaused;
        // Whether the text received may enter the log (the "verboseLogging" default).
        std::function<bool()> logsText;
        Clock& clock;
    };

    explicit ServicesProvider(Services services);
    // Cancels the fixes still running; their callers get no answer from here.
    ~ServicesProvider();
    ServicesProvider(const ServicesProvider&) = delete;
    ServicesProvider& operator=(const ServicesProvider&) = delete;

    // Answers through `reply`: at once for a refused request (paused, too long, blank, or another
    // request still waiting for its answer), else when the fix ends or the deadline passes,
    // whichever comes first.
    void fixText(const QString& text, Reply reply);

    // Requests still waiting for their answer.
    std::size_t pendingCount() const { return requests_.size(); }

private:
    struct Request;
    void finish(const std::shared_ptr<Request>& request, const Answer& answer);

    Fix fix_;
    std::function<bool()> isPaused_;
    std::function<bool()> logsText_;
    Clock& clock_;
    std::vector<std::shared_ptr<Request>> requests_;
    std::shared_ptr<ServicesProvider*> self_;
};

} // namespace tazel
