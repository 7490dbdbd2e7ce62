/*
 * Shares, caches and limits exchanges; its coroutines enter the actor with `co_await isolated()`
 * before they touch the jobs or the cache. `run` looks in the cache, joins or starts a job, waits
 * for its task and enters the actor again to store the reply or give up its subscription. The jobs
 * can change during that wait, so a job is found again by key and id. It leaves the map when its
 * reply is stored, its last subscriber goes, a foreground caller preempts it or `invalidate`
 * clears everything.
 */
#include "TazelKit/Zub/ZubRequestScheduler.h"

#include "TazelKit/Providers/BetaError.h"
#include "TazelKit/Support/Async/Cancellation.h"
#include "TazelKit/Support/Async/CancellationError.h"
#include "TazelKit/Support/Async/Clock.h"
#include "TazelKit/Support/Async/ThreadPool.h"
#include "TazelKit/Zub/ZubDecodingError.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>

namespace tazel {

const TaskLocal<bool> ZubRequestScheduler::foreground(true);

namespace {

// One exchange: the operation's reply, unless the exchange was cancelled meanwhile.
Task<QByteArray> exchange(ZubRequestScheduler::Operation operation) {
    QByteArray data = co_await operation();
    checkCancellation();
    co_return data;
}

} // namespace

std::shared_ptr<ZubRequestScheduler> ZubRequestScheduler::make(const Clock& clock) {
    return std::make_shared<ZubRequestScheduler>(Passkey{}, clock);
}

ZubRequestScheduler::ZubRequestScheduler(Passkey, const Clock& clock) : clock_(clock) {
}

ZubRequestScheduler::~ZubRequestScheduler() {
    for (const auto& [key, job] : jobs_) {
        job.task.cancel();
    }
}

QString ZubRequestScheduler::key(const QString& path, const QString& token, const QByteArray& payload) {
    const QJsonDocument json = ZubDecodingError::parsed(payload);
    if (!json.isObject()) {
        throw BetaError(BetaError::invalidInput);
    }
    QJsonObject object = json.object();
    // `ZubTransport` makes a new ID for each send; left in, it would give equal requests different
    // keys and nothing would be shared.
    object.remove(QStringLiteral("requestID"));
    // QJsonObject keeps its members sorted by key at every level, so equal objects serialise alike.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(path.toUtf8());
    hash.addData(token.toUtf8());
    hash.addData(QJsonDocument(object).toJson(QJsonDocument::Compact));
    return QString::fromLatin1(hash.result().toHex());
}

Task<QByteArray> ZubRequestScheduler::run(QString key, bool isForeground, Operation operation) {
    // Keeps the scheduler alive across the suspensions below, even when its owner lets go of it.
    const std::shared_ptr<ZubRequestScheduler> self = shared_from_this();
    co_await isolated();
    checkCancellation();

    const auto now = clock_.wallNow();
    // Expired entries go whatever their key, so a hit below is younger than 30 s; one of exactly
    // 30 s is already gone.
    std::erase_if(cache_, [&](const auto& entry) { return now - entry.second.at >= cacheLifetime; });
    if (const auto cached = cache_.find(key); cached != cache_.end()) {
        co_return cached->second.data;
    }

    const ID subscriber = ++nextID_;
    if (isForeground) {
        // This has to precede the count test, because it frees places: two background jobs of
        // other keys are both removed and the new one starts, while two foreground jobs stay and
        // the caller is refused.
        std::erase_if(jobs_, [&](const auto& entry) {
            const bool preempted = entry.first != key && !entry.second.foreground;
            if (preempted) {
                entry.second.task.cancel();
            }
            return preempted;
        });
    }
    if (const auto joined = jobs_.find(key); joined != jobs_.end()) {
        joined->second.subscribers.insert(subscriber);
        // Joining can raise a job to foreground but not lower it, and it stays raised when that
        // caller leaves.
        joined->second.foreground = joined->second.foreground || isForeground;
    } else if (jobs_.size() >= maximumExchanges) {
        throw BetaError(BetaError::unavailable);
    } else {
        TaskHandle<QByteArray> task =
            spawnOn(ThreadPool::shared(), [operation] { return exchange(std::move(operation)); });
        jobs_.insert_or_assign(key, Job{++nextID_, std::move(task), {subscriber}, isForeground});
    }
    // The id and the handle are copied, since the map entry may be erased or replaced while this
    // caller waits.
    const ID jobID = jobs_.at(key).id;
    const TaskHandle<QByteArray> task = jobs_.at(key).task;

    QByteArray data;
    std::exception_ptr failure;
    {
        const std::weak_ptr<ZubRequestScheduler> weak = self;
        // The handler is a plain function that cannot await the actor, so it hands the release to
        // a task of its own. Other subscribers keep the exchange running.
        const CancellationHandler onCancel([weak, key, jobID, subscriber] {
            if (const std::shared_ptr<ZubRequestScheduler> scheduler = weak.lock()) {
                scheduler->releaseLater(key, jobID, subscriber);
            }
        });
        try {
            data = co_await task;
        } catch (...) {
            // The failure is stored because `co_await` is not allowed inside a catch block.
            failure = std::current_exception();
        }
    }
    co_await isolated();
    if (failure) {
        release(key, jobID, subscriber);
        std::rethrow_exception(failure);
    }
    // The shared task can succeed for others although this caller was cancelled. If the handler's
    // release has run already, this one finds nothing left to remove.
    if (isCancelled()) {
        release(key, jobID, subscriber);
        throw CancellationError();
    }
    // The first waiter back stores the reply and removes the job; the others find it gone. The id
    // test keeps a reply from before a preemption or `invalidate` out of the cache and leaves a
    // newer job under the same key alone.
    if (const auto job = jobs_.find(key); job != jobs_.end() && job->second.id == jobID) {
        jobs_.erase(job);
        if (cache_.size() >= cacheCapacity) {
            cache_.clear();
        }
        cache_.insert_or_assign(key, Cached{data, clock_.wallNow()});
    }
    co_return data;
}

Task<void> ZubRequestScheduler::invalidate() {
    const std::shared_ptr<ZubRequestScheduler> self = shared_from_this();
    co_await isolated();
    for (const auto& [key, job] : jobs_) {
        job.task.cancel();
    }
    jobs_.clear();
    cache_.clear();
}

void ZubRequestScheduler::release(const QString& key, ID job, ID subscriber) {
    const auto found = jobs_.find(key);
    // Another id under the same key belongs to a later exchange, whose subscribers must stay.
    if (found == jobs_.end() || found->second.id != job) {
        return;
    }
    found->second.subscribers.erase(subscriber);
    if (found->second.subscribers.empty()) {
        found->second.task.cancel();
        jobs_.erase(found);
    }
}

void ZubRequestScheduler::releaseLater(const QString& key, ID job, ID subscriber) {
    spawnDetached(TaskPriority::utility, [self = shared_from_this(), key, job, subscriber] {
        return releaseOnActor(self, key, job, subscriber);
    });
}

Task<void> ZubRequestScheduler::releaseOnActor(std::shared_ptr<ZubRequestScheduler> self, QString key, ID job,
                                               ID subscriber) {
    co_await self->isolated();
    self->release(key, job, subscriber);
}

} // namespace tazel
