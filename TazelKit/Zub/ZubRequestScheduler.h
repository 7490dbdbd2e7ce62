#pragma once

#include "TazelKit/Support/Async/Actor.h"
#include "TazelKit/Support/Async/Task.h"
#include "TazelKit/Support/Async/TaskHandle.h"
#include "TazelKit/Support/Async/TaskLocal.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>

namespace tazel {

class Clock;

// Stands between the decision service's transport and the network: callers with the same key
// share one exchange, successful replies are kept for 30 s (wall time; at most 32, emptied whole
// when full), at most two exchanges run at once, a foreground caller cancels the background
// exchanges of other keys, and an exchange that nobody waits for any more is cancelled (which
// makes the transport send the service's cancel call). An actor on its own serial executor; the
// exchanges run in tasks of their own on the thread pool. Own it through a shared pointer.
class ZubRequestScheduler : public Actor, public std::enable_shared_from_this<ZubRequestScheduler> {
    struct Passkey {};

public:
    using Operation = std::function<Task<QByteArray>()>;

    static constexpr std::chrono::seconds cacheLifetime{30};
    static constexpr std::size_t cacheCapacity = 32;
    static constexpr std::size_t maximumExchanges = 2;

    // Whether the current task's request is one the user waits for (true unless bound to false,
    // as the automatic-edit coordinator does for its decisions).
    static const TaskLocal<bool> foreground;

    // `clock` gives the wall time of the cache entries.
    static std::shared_ptr<ZubRequestScheduler> make(const Clock& clock);
    ZubRequestScheduler(Passkey, const Clock& clock);
    ~ZubRequestScheduler();

    // The request key: SHA-256 over the path, the credential and the payload re-serialised with
    // sorted keys and without "requestID", as 64 lower-case hex digits. Throws `ZubDecodingError`
    // for a payload that is no JSON and `BetaError::invalidInput` for one that is no object.
    static QString key(const QString& path, const QString& token, const QByteArray& payload);

    // A cached reply, or the reply of the exchange under `key` (joined, or started with
    // `operation`). Throws `CancellationError` when the caller or the exchange is cancelled,
    // `BetaError::unavailable` when two exchanges of other keys are in flight, and the
    // exchange's own failure.
    Task<QByteArray> run(QString key, bool foreground, Operation operation);
    // Cancels every exchange and forgets the cache.
    Task<void> invalidate();

private:
    using ID = std::uint64_t;

    struct Job {
        ID id;
        TaskHandle<QByteArray> task;
        std::set<ID> subscribers;
        bool foreground;
    };
    struct Cached {
        QByteArray data;
        std::chrono::system_clock::time_point at;
    };

    // On the actor: removes one waiting caller; the last one leaving cancels the exchange.
    void release(const QString& key, ID job, ID subscriber);
    void releaseLater(const QString& key, ID job, ID subscriber);
    static Task<void> releaseOnActor(std::shared_ptr<ZubRequestScheduler> self, QString key, ID job,
                                     ID subscriber);

    const Clock& clock_;
    std::map<QString, Job> jobs_;
    std::map<QString, Cached> cache_;
    ID nextID_ = 0;
};

} // namespace tazel
