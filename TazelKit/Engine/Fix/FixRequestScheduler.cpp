/*
 * Shares engine runs between callers that ask for the same thing and lets foreground requests
 * displace background ones. `runFix` hops to the core's executor, builds a key and parks its
 * caller on a continuation. The core then answers from the cache, joins a run in progress or
 * starts a detached engine task, which hops back and delivers through `finish`. `work_` and
 * `subscribers_` describe the same waiting callers, and `cache_` and `order_` hold the same keys,
 * so each pair must be changed together and on the executor.
 */
#include "TazelKit/Engine/Fix/FixRequestScheduler.h"

#include "TazelKit/Engine/Fix/Prompt.h"
#include "TazelKit/Support/Async/Actor.h"
#include "TazelKit/Support/Async/Cancellation.h"
#include "TazelKit/Support/Async/CheckedContinuation.h"
#include "TazelKit/Support/Async/Clock.h"
#include "TazelKit/Support/Async/TaskHandle.h"
#include "TazelKit/Support/Async/ThreadPool.h"

#include <QHashFunctions>

#include <atomic>
#include <cmath>
#include <mutex>
#include <unordered_map>
#include <variant>
#include <vector>

namespace tazel {

namespace {

using CallerID = std::uint64_t;
using WorkID = std::uint64_t;
using Continuation = CheckedContinuation<FixOutcome>;
using Result = std::variant<FixOutcome, std::exception_ptr>;

// Identifiers only need to be unique within the process.
std::uint64_t nextIdentifier() {
    // Shared by all schedulers in the process, each on its own executor, hence atomic. Callers and
    // runs draw from the same counter, which starts at 1.
    static std::atomic<std::uint64_t> counter{0};
    return ++counter;
}

// Sizes for the cache limit are in UTF-8 bytes: "é" counts as 2, although it is one `QString`
// unit.
qsizetype utf8Length(const QString& text) {
    return text.toUtf8().size();
}

// The contexts of the callers waiting on one run, so that the engine's streaming callbacks reach
// each of them. Callbacks are called outside the lock, on a snapshot.
class Events {
public:
    // Passing no context removes the caller. The core calls this on its executor while callbacks
    // arrive on the engine's threads, so the map needs its own lock.
    void set(CallerID caller, std::optional<FixContext> context) {
        const std::lock_guard lock(mutex_);
        if (context) {
            contexts_.insert_or_assign(caller, std::move(*context));
        } else {
            contexts_.erase(caller);
        }
    }

    void firstByte() const {
        for (const FixContext& context : snapshot()) {
            if (context.onFirstByte) {
                context.onFirstByte();
            }
        }
    }

    void delta(const QString& text) const {
        for (const FixContext& context : snapshot()) {
            if (context.onDelta) {
                context.onDelta(text);
            }
        }
    }

private:
    // Copying lets a callback run for long, or lead back to `set`, without holding the lock. A
    // caller removed after the copy was made may still receive that one callback.
    std::vector<FixContext> snapshot() const {
        const std::lock_guard lock(mutex_);
        std::vector<FixContext> list;
        list.reserve(contexts_.size());
        for (const auto& [caller, context] : contexts_) {
            list.push_back(context);
        }
        return list;
    }

    mutable std::mutex mutex_;
    std::unordered_map<CallerID, FixContext> contexts_;
};

// Whoever takes a subscriber out of a run must also resume its continuation, or its caller stays
// suspended.
struct Subscriber {
    Continuation continuation;
    FixContext context;
};

// One engine run in progress. The `id` tells it from a later run under the same key, and
// `foreground` can be raised by a joining caller but is not lowered again.
struct Work {
    WorkID id;
    AnyTaskHandle task;
    std::shared_ptr<Events> events;
    bool foreground;
    std::unordered_map<CallerID, Subscriber> subscribers;
};

// `expires` is on the scale of `now`. `bytes` keeps the amount charged at insertion, so that
// `evict` gives back exactly that.
struct Cached {
    FixOutcome outcome;
    double expires;
    qsizetype bytes;
};

bool isQuestionAction(const std::optional<InlineAction>& action) {
    return action && action->kind() == InlineAction::Kind::ask;
}

} // namespace

std::size_t FixRequestScheduler::KeyHash::operator()(const Key& key) const noexcept {
    // Equal keys must hash alike, so a field mixed in here must also count in the equality of
    // `Key`. Optional fields contribute only when present.
    std::size_t seed = qHash(key.text);
    seed = qHashMulti(seed, key.app, key.locale, key.configuration, key.unfinished, key.question);
    if (key.writingMode) {
        seed = qHashMulti(seed, static_cast<int>(static_cast<WritingMode::Value>(*key.writingMode)));
    }
    if (key.rewrite) {
        seed = qHashMulti(seed, std::hash<RewriteInstruction>{}(*key.rewrite));
    }
    if (key.instructions) {
        seed = qHashMulti(seed, *key.instructions);
    }
    if (key.action) {
        seed = qHashMulti(seed, std::hash<InlineAction>{}(*key.action));
    }
    return seed;
}

// The scheduler's state, confined to its serial executor: every member function below except the
// constructor runs there, one at a time.
class FixRequestScheduler::Core : public Actor, public std::enable_shared_from_this<Core> {
public:
    // Limits out of range are clamped: a `ttl` of -5 or NaN becomes 0, as does a negative
    // capacity. A zero in either makes `remember` store nothing, while joining and preemption go
    // on working.
    Core(FixEngine engine, double ttl, qsizetype capacity, qsizetype byteLimit, Now now)
        : engine(std::move(engine))
        , ttl(std::isnan(ttl) || ttl < 0 ? 0 : ttl)
        , capacity(std::max<qsizetype>(capacity, 0))
        , byteLimit(std::max<qsizetype>(byteLimit, 0))
        , now(std::move(now)) {}

    ExecutorHop hop() const { return isolated(); }

    void enqueue(const Key& key, CallerID caller, const FixContext& context, Priority priority,
                 const Continuation& continuation);
    void finish(const Key& key, WorkID id, const Result& result);
    void cancelSubscriber(CallerID caller);
    void cancelWork(const Key& key);
    void cancelBackground();
    void invalidate();
    qsizetype waitingCount() const { return static_cast<qsizetype>(subscribers_.size()); }

    // These members are constant after construction, which lets the scheduler's getters read them
    // without a hop.
    const FixEngine engine;
    const double ttl;
    const qsizetype capacity;
    const qsizetype byteLimit;
    const Now now;

private:
    void startWork(const Key& key, CallerID caller, const FixContext& context, Priority priority,
                   const Continuation& continuation);
    void remember(const Key& key, const FixOutcome& outcome);
    void evict(const Key& key);

    // At most one run for each key; a second caller with the same key joins it.
    std::unordered_map<Key, Work, KeyHash> work_;
    // Leads from a waiting caller back to its run, so that a withdrawal needs only the caller's
    // identifier.
    std::unordered_map<CallerID, Key> subscribers_;
    std::unordered_map<Key, Cached, KeyHash> cache_;
    // Cached keys, oldest insertion first. A cache hit does not move its key, so eviction goes by
    // age and not by use.
    std::vector<Key> order_;
    qsizetype cachedBytes_ = 0;
};

// Takes the first way that applies: cache, joining a run, refusal, new run. Each one either
// resumes the continuation at once or stores it with a run.
void FixRequestScheduler::Core::enqueue(const Key& key, CallerID caller, const FixContext& context,
                                        Priority priority, const Continuation& continuation) {
    const bool foreground = priority == Priority::foreground;
    if (const auto cached = cache_.find(key); cached != cache_.end()) {
        // An outcome stored at 100 with a `ttl` of 60 is served up to, but not at, 160. A
        // foreground hit still cancels background work, as a foreground run would.
        if (now() < cached->second.expires) {
            if (foreground) {
                cancelBackground();
            }
            continuation.resume(cached->second.outcome);
            return;
        }
        evict(key);
    }
    // A background run with the same key is spared, because the caller joins and promotes it
    // below. Keys are collected first, since `cancelWork` erases from the map being walked.
    if (foreground) {
        std::vector<Key> preempted;
        for (const auto& [other, item] : work_) {
            if (!item.foreground && !(other == key)) {
                preempted.push_back(other);
            }
        }
        for (const Key& other : preempted) {
            cancelWork(other);
        }
    }
    if (const auto joined = work_.find(key); joined != work_.end()) {
        Work& item = joined->second;
        item.subscribers.insert_or_assign(caller, Subscriber{continuation, context});
        item.events->set(caller, context);
        // A foreground caller promotes the run, which from then on is no longer cancelled by
        // `cancelBackground`.
        if (foreground && !item.foreground) {
            item.foreground = true;
            item.task.raisePriority(TaskPriority::userInitiated);
        }
        subscribers_.insert_or_assign(caller, key);
        return;
    }
    // Reached only when there is no run to join. New background work gives way to a foreground run
    // but replaces older background work, so at most one background run exists at a time.
    if (!foreground) {
        const bool foregroundRunning = std::any_of(work_.begin(), work_.end(),
                                                   [](const auto& entry) { return entry.second.foreground; });
        if (foregroundRunning) {
            continuation.resumeThrowing(CancellationError());
            return;
        }
        cancelBackground();
    }
    startWork(key, caller, context, priority, continuation);
}

void FixRequestScheduler::Core::startWork(const Key& key, CallerID caller, const FixContext& context,
                                          Priority priority, const Continuation& continuation) {
    const WorkID id = nextIdentifier();
    auto events = std::make_shared<Events>();
    events->set(caller, context);

    // The engine's context: the action is already resolved, and the callbacks fan out.
    const std::weak_ptr<Events> weakEvents = events;
    // Starts from the first caller's context; those who join later add only their callbacks. The
    // callbacks hold the events weakly, so one kept beyond the run's lifetime does nothing.
    FixContext engineContext = context;
    engineContext.allowsInlineActions = false;
    engineContext.onFirstByte = [weakEvents] {
        if (const auto events = weakEvents.lock()) {
            events->firstByte();
        }
    };
    engineContext.onDelta = [weakEvents](const QString& text) {
        if (const auto events = weakEvents.lock()) {
            events->delta(text);
        }
    };

    const bool foreground = priority == Priority::foreground;
    const TaskPriority taskPriority = foreground ? TaskPriority::userInitiated : TaskPriority::utility;
    // A weak reference, so a running engine task does not by itself keep the scheduler's state
    // alive.
    const std::weak_ptr<Core> weakCore = weak_from_this();
    const AnyTaskHandle task = spawnDetached(
        taskPriority, [weakCore, engine = engine, key, id, engineContext, events]() -> Task<void> {
            // Only a starting value for the variant; the call below replaces it with an outcome or
            // an exception.
            Result result = FixOutcome::unchanged();
            try {
                result = co_await engine.fix(key.text, engineContext, key.action);
            } catch (...) {
                result = std::current_exception();
            }
            const std::shared_ptr<Core> core = weakCore.lock();
            if (!core) {
                co_return;
            }
            // `finish` touches the tables, so the task must be on the core's executor first.
            co_await core->hop();
            core->finish(key, id, result);
        });

    // The task may already be running, but its `finish` has to wait for this executor. The entry
    // is therefore in the table before the result can arrive.
    Work item{id, task, std::move(events), foreground, {}};
    item.subscribers.insert_or_assign(caller, Subscriber{continuation, context});
    work_.insert_or_assign(key, std::move(item));
    subscribers_.insert_or_assign(caller, key);
}

void FixRequestScheduler::Core::finish(const Key& key, WorkID id, const Result& result) {
    const auto found = work_.find(key);
    if (found == work_.end() || found->second.id != id) {
        return; // stale: the item was cancelled, and perhaps replaced
    }
    // Taken out of the table before anyone is resumed, so a caller that asks again at once cannot
    // join a finished run.
    const Work item = std::move(found->second);
    work_.erase(found);
    // Only outcomes are remembered. After an exception, the next request with this key starts a
    // new run.
    if (const auto* outcome = std::get_if<FixOutcome>(&result)) {
        remember(key, *outcome);
    }
    for (const auto& [caller, subscriber] : item.subscribers) {
        // Removes the caller's callbacks before its answer is delivered, so that no new streaming
        // event is sent to it afterwards.
        item.events->set(caller, std::nullopt);
        subscribers_.erase(caller);
        if (const auto* outcome = std::get_if<FixOutcome>(&result)) {
            subscriber.continuation.resume(*outcome);
        } else {
            subscriber.continuation.resumeThrowing(std::get<std::exception_ptr>(result));
        }
    }
}

void FixRequestScheduler::Core::cancelSubscriber(CallerID caller) {
    const auto waiting = subscribers_.find(caller);
    if (waiting == subscribers_.end()) {
        return; // already answered
    }
    // A copy, because the erase on the next line destroys the entry it comes from.
    const Key key = waiting->second;
    subscribers_.erase(waiting);
    const auto found = work_.find(key);
    if (found == work_.end()) {
        return;
    }
    Work& item = found->second;
    const auto subscriber = item.subscribers.find(caller);
    if (subscriber == item.subscribers.end()) {
        return;
    }
    // Copied for the same reason: the subscriber that holds it is erased next.
    const Continuation continuation = subscriber->second.continuation;
    item.subscribers.erase(subscriber);
    continuation.resumeThrowing(CancellationError());
    item.events->set(caller, std::nullopt);
    // The run goes on while someone else waits for it. When the last caller leaves, the entry is
    // erased before the task is cancelled, so a late result finds no matching run in `finish`.
    if (item.subscribers.empty()) {
        const AnyTaskHandle task = item.task;
        work_.erase(found);
        task.cancel();
    }
}

// Ends a run for all its callers: each receives `CancellationError`, although its own task was not
// cancelled. An unknown key has no effect.
void FixRequestScheduler::Core::cancelWork(const Key& key) {
    const auto found = work_.find(key);
    if (found == work_.end()) {
        return;
    }
    const Work item = std::move(found->second);
    work_.erase(found);
    item.task.cancel();
    for (const auto& [caller, subscriber] : item.subscribers) {
        item.events->set(caller, std::nullopt);
        subscribers_.erase(caller);
        subscriber.continuation.resumeThrowing(CancellationError());
    }
}

void FixRequestScheduler::Core::cancelBackground() {
    // Collected first, because `cancelWork` erases from `work_` and would invalidate the
    // iteration.
    std::vector<Key> background;
    for (const auto& [key, item] : work_) {
        if (!item.foreground) {
            background.push_back(key);
        }
    }
    for (const Key& key : background) {
        cancelWork(key);
    }
}

void FixRequestScheduler::Core::invalidate() {
    std::vector<Key> keys;
    keys.reserve(work_.size());
    for (const auto& [key, item] : work_) {
        keys.push_back(key);
    }
    // Foreground runs are cancelled here too. Their late results are dropped by `finish`, so
    // nothing from before the call enters the emptied cache.
    for (const Key& key : keys) {
        cancelWork(key);
    }
    cache_.clear();
    order_.clear();
    cachedBytes_ = 0;
}

void FixRequestScheduler::Core::remember(const Key& key, const FixOutcome& outcome) {
    // Questions are asked anew each time. Spelling-only outcomes and refusals are left out so that
    // the next request goes to the provider again.
    if (key.question || isQuestionAction(key.action) || outcome.kind() == FixOutcome::Kind::spellingOnly ||
        outcome.kind() == FixOutcome::Kind::refused) {
        return;
    }
    const QString resultText = outcome.kind() == FixOutcome::Kind::changed ? outcome.text() : QString();
    // The key's text counts twice. A text of 100 bytes, a result of 104, no instructions and 35
    // bytes of app, locale and configuration together make 200 + 104 + 35 = 339. An unchanged
    // outcome adds nothing for its result.
    const qsizetype bytes = 2 * utf8Length(key.text) + utf8Length(resultText) +
                            (key.instructions ? utf8Length(*key.instructions) : 0) + utf8Length(key.app) +
                            utf8Length(key.locale) + utf8Length(key.configuration);
    // An entry larger than the whole limit is turned away before the loop below could empty the
    // cache for it.
    if (capacity == 0 || ttl == 0 || bytes > byteLimit) {
        return;
    }
    // Removes an older entry under this key first, so its bytes are not counted twice and the key
    // appears once in `order_`.
    evict(key);
    // Drops the oldest entries until both limits hold. With a limit of 256000, 250000 bytes cached
    // and 10000 to add, it goes on until at most 246000 remain.
    while (!order_.empty() &&
           (static_cast<qsizetype>(order_.size()) >= capacity || cachedBytes_ + bytes > byteLimit)) {
        evict(order_.front());
    }
    cache_.insert_or_assign(key, Cached{outcome, now() + ttl, bytes});
    order_.push_back(key);
    cachedBytes_ += bytes;
}

// The one place where single entries leave the cache; it keeps the map, the order and the byte
// total in step. A key that is not cached changes nothing.
void FixRequestScheduler::Core::evict(const Key& key) {
    if (const auto found = cache_.find(key); found != cache_.end()) {
        cachedBytes_ -= found->second.bytes;
        cache_.erase(found);
    }
    order_.erase(std::remove(order_.begin(), order_.end(), key), order_.end());
}

namespace {

Task<FixOutcome> runFix(std::shared_ptr<FixRequestScheduler::Core> core, QString text, FixContext context,
                        std::optional<InlineAction> action, QString configuration,
                        FixRequestScheduler::Priority priority) {
    using Priority = FixRequestScheduler::Priority;
    co_await core->hop();

    // Parsed here rather than left to the engine, because the action is part of the key and
    // decides whether the scheduler is needed at all.
    if (!action && context.allowsInlineActions) {
        action = InlineAction::parse(text);
    }
    if (action && action->isLocal()) {
        // Answered on this machine: no key, no cache, no joining; the engine runs in this task,
        // off the scheduler.
        if (priority == Priority::foreground) {
            core->cancelBackground();
        }
        // The engine is copied before the core is released, so a local answer does not keep the
        // scheduler's state alive. The hop to the pool then frees the executor for other callers
        // while the engine works.
        const FixEngine engine = core->engine;
        core.reset();
        co_await resumeOn(ThreadPool::shared());
        co_return co_await engine.fix(std::move(text), std::move(context), std::move(action));
    }

    // Callbacks are left out, so callers that differ only in them share a run. Instructions enter
    // in sanitized form, so two raw texts that sanitize alike give the same key.
    FixRequestScheduler::Key key{context.writingMode,
                                 text,
                                 context.appBundleID,
                                 context.localeIdentifier,
                                 context.mayBeUnfinished,
                                 context.isQuestion,
                                 context.rewrite,
                                 Prompt::sanitizedInstructions(context.customInstructions),
                                 action,
                                 configuration};
    const CallerID caller = nextIdentifier();

    // On cancellation, the waiting caller withdraws; the handler itself touches no table.
    const std::weak_ptr<FixRequestScheduler::Core> weakCore = core;
    // Registered before the caller is enqueued, so that a cancellation during the wait is noticed.
    // It holds the core weakly and leaves the table work to a task on the executor.
    const CancellationHandler onCancel([weakCore, caller] {
        if (const std::shared_ptr<FixRequestScheduler::Core> core = weakCore.lock()) {
            (void)spawnDetached(TaskPriority::userInitiated, [core, caller]() -> Task<void> {
                co_await core->hop();
                core->cancelSubscriber(caller);
            });
        }
    });
    checkCancellation();
    FixOutcome outcome = co_await withCheckedContinuation<FixOutcome>(
        "fix(_:context:action:configuration:priority:)", [&](const Continuation& continuation) {
            // This runs on the core's executor, so a withdrawal cannot come between the check and
            // the enqueue: it waits its turn and then finds the subscriber.
            if (isCancelled()) {
                continuation.resumeThrowing(CancellationError());
            } else {
                core->enqueue(key, caller, context, priority, continuation);
            }
        });
    // A caller cancelled after its outcome was delivered still ends with the cancellation.
    checkCancellation();
    co_return outcome;
}

// Holds the core by value, so the operation can finish even if the scheduler is destroyed
// meanwhile.
Task<void> runOnCore(std::shared_ptr<FixRequestScheduler::Core> core,
                     void (FixRequestScheduler::Core::*operation)()) {
    co_await core->hop();
    ((*core).*operation)();
}

} // namespace

// Entries live for 60 seconds, with at most 64 of them and 256000 bytes in all. The clock is
// captured by reference and must outlive the scheduler's core.
std::shared_ptr<FixRequestScheduler> FixRequestScheduler::standard(const FixEngine& engine, Clock& clock) {
    return std::make_shared<FixRequestScheduler>(engine, 60, 64, 256000,
                                                 [&clock] { return clock.uptimeSeconds(); });
}

FixRequestScheduler::FixRequestScheduler(FixEngine engine, double ttl, qsizetype capacity,
                                         qsizetype byteLimit, Now now)
    : core_(std::make_shared<Core>(std::move(engine), ttl, capacity, byteLimit, std::move(now))) {
}

// A destructor cannot await, so a detached task with its own reference to the core does the
// clearing. Callers still waiting receive `CancellationError` instead of staying suspended.
FixRequestScheduler::~FixRequestScheduler() {
    (void)spawnDetached(TaskPriority::userInitiated,
                        [core = core_]() -> Task<void> { co_await runOnCore(core, &Core::invalidate); });
}

// The task gets the shared core rather than `this`, so it may outlive the scheduler object.
Task<FixOutcome> FixRequestScheduler::fix(QString text, FixContext context,
                                          std::optional<InlineAction> action, QString configuration,
                                          Priority priority) {
    return runFix(core_, std::move(text), std::move(context), std::move(action), std::move(configuration),
                  priority);
}

Task<void> FixRequestScheduler::invalidate() {
    return runOnCore(core_, &Core::invalidate);
}

Task<void> FixRequestScheduler::cancelBackground() {
    return runOnCore(core_, &Core::cancelBackground);
}

Task<qsizetype> FixRequestScheduler::waitingCount() {
    // Kept in the coroutine frame so that nothing after the hop reads `this`.
    const std::shared_ptr<Core> core = core_;
    co_await core->hop();
    co_return core->waitingCount();
}

double FixRequestScheduler::ttl() const {
    return core_->ttl;
}

qsizetype FixRequestScheduler::capacity() const {
    return core_->capacity;
}

qsizetype FixRequestScheduler::byteLimit() const {
    return core_->byteLimit;
}

} // namespace tazel
