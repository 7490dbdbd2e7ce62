/*
 * Plays back scripted steps as a fix service would: `fix` records the call and takes its step,
 * sleeps if asked, then waits, fails or answers, and streams the deltas before it returns. A held
 * call parks its continuation in `held_`, where the test's release methods or the cancellation
 * handler take it out. One mutex guards the script, the call record and the held queue; it is not
 * kept while a continuation is resumed.
 */
#include "tests/Common/FakeFixProvider.h"

#include "TazelKit/Support/Async/Cancellation.h"
#include "TazelKit/Support/Async/Clock.h"
#include "TazelKit/Support/Async/Sleep.h"

#include <algorithm>

namespace tazel::test {

// Recording and taking the step happen under one lock, so with concurrent calls the n-th recorded
// call is also the one that got the n-th step of a script queued beforehand.
FakeFixProvider::Step FakeFixProvider::nextStep(const QString& text, const FixContext& context) {
    const std::lock_guard lock(mutex_);
    calls_.push_back(Call{text, context});
    if (script_.empty()) {
        return default_;
    }
    // A copy, not a move: GCC 12 warns (wrongly) that a moved optional answer may be uninitialized.
    const Step step = script_.front();
    script_.pop_front();
    return step;
}

// Runs on cancellation. If the id is no longer in `held_`, a release took the call first or it was
// never parked, and nothing is done here.
void FakeFixProvider::dropHeld(std::uint64_t id) {
    std::optional<CheckedContinuation<QString>> continuation;
    {
        const std::lock_guard lock(mutex_);
        for (auto it = held_.begin(); it != held_.end(); ++it) {
            if (it->id == id) {
                continuation = it->continuation;
                held_.erase(it);
                break;
            }
        }
    }
    // Resumed after the lock is gone: the mutex is not recursive, so resumed code that called back
    // into this provider would otherwise deadlock.
    if (continuation) {
        continuation->resumeThrowing(CancellationError());
    }
}

Task<QString> FakeFixProvider::fix(QString text, FixContext context) {
    const Step step = nextStep(text, context);
    bool cancelled = false;
    QString answer;
    std::exception_ptr error;
    try {
        checkCancellation();
        // The delay comes before the outcome is chosen, so it combines with the others: a held
        // step with a delay of 2 sleeps 2 seconds on the clock and only then counts in
        // `heldCount()`.
        if (step.delay > 0) {
            co_await sleepFor(clock_, durationFromSeconds(step.delay));
        }
        // `held` wins over `error`, `echo` and `answer`, which are ignored for such a step; the
        // release decides the outcome.
        if (step.held) {
            std::uint64_t id = 0;
            {
                const std::lock_guard lock(mutex_);
                id = ++nextHeld_;
            }
            // The handler finds the call by id because its place in the queue shifts as older
            // calls are released.
            const CancellationHandler onCancel([this, id] { dropHeld(id); });
            answer = co_await withCheckedContinuation<QString>(
                "FakeFixProvider.held", [&](const CheckedContinuation<QString>& continuation) {
                    // Checked under the lock that the cancellation handler also takes, so that a
                    // cancellation either finds the call waiting or is seen here.
                    std::unique_lock lock(mutex_);
                    if (isCancelled()) {
                        lock.unlock();
                        continuation.resumeThrowing(CancellationError());
                        return;
                    }
                    held_.push_back(Held{id, continuation});
                });
        } else if (step.error) {
            // Kept for later instead of thrown here, so a scripted `CancellationError` is not
            // counted as a cancelled call. One passed to `releaseThrowing` is thrown by the wait
            // above and does count.
            error = step.error;
        } else {
            answer = step.echo ? text : step.answer.value_or(QString());
        }
        if (!error) {
            // With deltas "He" and "llo" the first byte is signalled once, then `onDelta` runs
            // twice. The deltas are not compared with the answer, so a step may stream something
            // else.
            if (!step.deltas.empty() && context.onFirstByte) {
                context.onFirstByte();
            }
            for (const QString& delta : step.deltas) {
                if (context.onDelta) {
                    context.onDelta(delta);
                }
            }
        }
    } catch (const CancellationError&) {
        cancelled = true;
    }
    if (cancelled) {
        // Counted before the error leaves, so whoever sees the call end by cancellation already
        // finds it in `cancelledCalls()`.
        ++cancelled_;
        throw CancellationError();
    }
    if (error) {
        std::rethrow_exception(error);
    }
    co_return answer;
}

void FakeFixProvider::script(Step step) {
    const std::lock_guard lock(mutex_);
    script_.push_back(std::move(step));
}

void FakeFixProvider::setDefault(Step step) {
    const std::lock_guard lock(mutex_);
    default_ = std::move(step);
}

bool FakeFixProvider::release(const QString& answer) {
    std::optional<CheckedContinuation<QString>> continuation;
    {
        const std::lock_guard lock(mutex_);
        if (held_.empty()) {
            return false;
        }
        // Copied and removed under the same lock that `dropHeld` takes, so just one of release and
        // cancellation gets the continuation and it is resumed once.
        continuation = held_.front().continuation;
        held_.pop_front();
    }
    continuation->resume(answer);
    return true;
}

bool FakeFixProvider::releaseThrowing(std::exception_ptr error) {
    std::optional<CheckedContinuation<QString>> continuation;
    {
        const std::lock_guard lock(mutex_);
        if (held_.empty()) {
            return false;
        }
        continuation = held_.front().continuation;
        held_.pop_front();
    }
    continuation->resumeThrowing(std::move(error));
    return true;
}

std::size_t FakeFixProvider::heldCount() const {
    const std::lock_guard lock(mutex_);
    return held_.size();
}

std::vector<FakeFixProvider::Call> FakeFixProvider::calls() const {
    const std::lock_guard lock(mutex_);
    return calls_;
}

std::size_t FakeFixProvider::callCount() const {
    const std::lock_guard lock(mutex_);
    return calls_.size();
}

FixEngine::Spelling fakeSpelling(std::vector<std::pair<QString, QString>> replacements) {
    return [replacements = std::move(replacements)](const QString& text) {
        std::vector<TextHunk> hunks;
        for (const auto& [word, replacement] : replacements) {
            // The search goes on behind the match: "teh" in "teh cat teh" gives hunks at 0 and 8.
            for (qsizetype at = text.indexOf(word); at >= 0; at = text.indexOf(word, at + word.size())) {
                hunks.push_back(TextHunk{TextRange{at, word.size()}, word, replacement});
            }
        }
        // Hunks are collected word by word, so they need sorting into text order: with "b" listed
        // before "a", the text "a b" yields locations 2, 0 and leaves as 0, 2.
        std::sort(hunks.begin(), hunks.end(),
                  [](const TextHunk& a, const TextHunk& b) { return a.range.location < b.range.location; });
        return hunks;
    };
}

} // namespace tazel::test
