#pragma once

#include "TazelKit/Engine/Fix/FixEngine.h"
#include "TazelKit/Engine/Fix/FixProvider.h"
#include "TazelKit/Support/Async/CheckedContinuation.h"

#include <QString>

#include <atomic>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <vector>

namespace tazel::test {

// An AI connection for tests that answers from a script. Each call takes the next scripted step
// (or the default step when the script is empty):
//   - `answer`: return this text;
//   - `echo`: return the text of the call unchanged;
//   - `error`: throw it;
//   - `delay`: first sleep this long on the provider's clock (a VirtualClock the test drives);
//   - `held`: wait until the test calls `release(...)`;
//   - `deltas`: before answering, signal the first byte and stream these texts to the context's
//     callbacks.
// Every call is recorded; a call that ends by cancellation is counted in `cancelledCalls()`.
class FakeFixProvider : public FixProvider {
public:
    struct Step {
        std::optional<QString> answer;
        std::exception_ptr error;
        double delay = 0;
        bool held = false;
        std::vector<QString> deltas;
        bool echo = false;

        static Step reply(QString text) { return Step{std::move(text), nullptr, 0, false, {}}; }
        static Step echoed() { return Step{std::nullopt, nullptr, 0, false, {}, true}; }
        template <typename E>
        static Step fail(E error) {
            return Step{std::nullopt, std::make_exception_ptr(std::move(error)), 0, false, {}};
        }
        static Step after(double seconds, QString text) {
            return Step{std::move(text), nullptr, seconds, false, {}};
        }
        static Step hold() { return Step{std::nullopt, nullptr, 0, true, {}}; }
    };

    struct Call {
        QString text;
        FixContext context;
    };

    explicit FakeFixProvider(Clock& clock, QString name = QStringLiteral("Fake"))
        : clock_(clock)
        , name_(std::move(name)) {}

    QString name() const override { return name_; }
    Task<QString> fix(QString text, FixContext context) override;
    void warmUp() override { ++warmUps_; }

    // Appends steps to the script; `setDefault` answers every call beyond it.
    void script(Step step);
    void setDefault(Step step);

    // Answers the oldest held call that is still waiting: with a text, or with an error.
    // Returns false when no call is waiting.
    bool release(const QString& answer);
    bool releaseThrowing(std::exception_ptr error);
    // How many held calls are waiting now.
    std::size_t heldCount() const;

    std::vector<Call> calls() const;
    std::size_t callCount() const;
    int cancelledCalls() const { return cancelled_; }
    int warmUps() const { return warmUps_; }

private:
    struct Held {
        std::uint64_t id;
        CheckedContinuation<QString> continuation;
    };
    Step nextStep(const QString& text, const FixContext& context);
    void dropHeld(std::uint64_t id);

    Clock& clock_;
    const QString name_;
    mutable std::mutex mutex_;
    std::deque<Step> script_;
    Step default_ = Step::reply(QString());
    std::vector<Call> calls_;
    std::deque<Held> held_;
    std::uint64_t nextHeld_ = 0;
    std::atomic<int> cancelled_{0};
    std::atomic<int> warmUps_{0};
};

// A spelling pass for tests that replaces each listed word wherever it stands (case-sensitive).
FixEngine::Spelling fakeSpelling(std::vector<std::pair<QString, QString>> replacements);

} // namespace tazel::test
