/*
 * Admits one request at a time and makes sure it gets a single answer. An admitted request has
 * three tasks: the fix, a watcher that awaits it, and a deadline. Watcher and deadline both end in
 * `finish`, which takes the request off the list before replying, so whichever comes second finds
 * nothing to answer. The tasks refer to provider and request only weakly, and a late one simply
 * stops.
 */
#include "App/Shell/ServicesProvider.h"

#include "TazelKit/Support/Async/Async.h"
#include "TazelKit/Support/Error.h"
#include "TazelKit/Support/ErrorMessage.h"
#include "TazelKit/Support/Log.h"

#include <algorithm>

namespace tazel {

struct ServicesProvider::Request {
    Reply reply;
    TaskHandle<std::optional<QString>> fix;
    ScopedTask watcher;
    ScopedTask deadline;

    // Dropping a request stops its fix, whether it was answered or the provider went away.
    ~Request() { fix.cancel(); }
};

namespace {

const QString unknownFailureMessage = QStringLiteral("Couldn't fix this one");

} // namespace

ServicesProvider::ServicesProvider(Services services)
    : fix_(std::move(services.fix))
    , isPaused_(std::move(services.isPaused))
    , logsText_(std::move(services.logsText))
    , clock_(services.clock)
    , self_(std::make_shared<ServicesProvider*>(this)) {
}

// The shared pointer is cleared before the requests, so a task that still runs during the clean-up
// sees no provider and does not call `finish`.
ServicesProvider::~ServicesProvider() {
    *self_ = nullptr;
    requests_.clear();
}

void ServicesProvider::fixText(const QString& text, Reply reply) {
    qCInfo(Log::app) << "Services fix requested," << text.size() << "UTF-16 units";
    // Asked on each request; otherwise only the length enters the log.
    if (logsText_ && logsText_()) {
        qCDebug(Log::app) << "Services text:" << text;
    }
    if (isPaused_ && isPaused_()) {
        reply(Answer::failure(pausedMessage));
        return;
    }
    // Exactly 24,000 units still pass; 24,001 are refused.
    if (text.size() > maximumLength) {
        reply(Answer::failure(tooLongMessage));
        return;
    }
    // Trimmed for this test only: the fix receives the text with its outer blanks.
    if (text.trimmed().isEmpty()) {
        reply(Answer::failure(noTextMessage));
        return;
    }
    if (!requests_.empty()) {
        qCInfo(Log::app) << "Services fix refused: another one is running";
        reply(Answer::failure(busyMessage));
        return;
    }

    auto request = std::make_shared<Request>();
    request->reply = std::move(reply);
    // The task holds its own copies of the function and the text, so it does not depend on the
    // provider's life.
    request->fix =
        spawn([fix = fix_, text]() -> Task<std::optional<QString>> { co_return co_await fix(text); });
    // Listed before the watcher starts, because `finish` answers only requests it finds here.
    requests_.push_back(request);

    const std::weak_ptr<ServicesProvider*> owner = self_;
    const std::weak_ptr<Request> weakRequest = request;
    request->watcher = spawn([owner, weakRequest, handle = request->fix, text]() -> Task<void> {
        std::optional<Answer> answer;
        try {
            // None from the fix means nothing to change, and the caller gets its own text back.
            answer = Answer::success((co_await handle).value_or(text));
        } catch (...) {
            answer = Answer::failure(errorMessage(std::current_exception(), unknownFailureMessage));
        }
        const auto live = weakRequest.lock();
        const auto provider = owner.lock();
        if (live && provider && *provider) {
            (*provider)->finish(live, *answer);
        }
    });
    Clock& clock = clock_;
    request->deadline = spawn([owner, weakRequest, &clock]() -> Task<void> {
        co_await sleepFor(clock, durationFromSeconds(timeoutSeconds));
        const auto live = weakRequest.lock();
        const auto provider = owner.lock();
        if (!live || !provider || !*provider) {
            co_return;
        }
        qCWarning(Log::app) << "Services fix timed out after" << timeoutSeconds << "s";
        live->fix.cancel();
        (*provider)->finish(live, Answer::failure(timedOutMessage));
    });
}

void ServicesProvider::finish(const std::shared_ptr<Request>& request, const Answer& answer) {
    // `request` refers to the calling task's own pointer, not to the list's element, so it
    // survives the erase below.
    const auto found = std::find(requests_.begin(), requests_.end(), request);
    if (found == requests_.end()) {
        return; // answered already
    }
    requests_.erase(found);
    if (answer.text) {
        qCInfo(Log::app) << "Services fix answered";
    } else {
        qCInfo(Log::app) << "Services fix failed:" << answer.error;
    }
    // The reply comes last, with the request already off the list: a callback that calls `fixText`
    // again is not refused as busy.
    request->reply(answer);
}

} // namespace tazel
