/*
 * Runs one fix as a coroutine and tells its course on the HUD. The text goes through a copy of the
 * engine; the outcome or the exception is kept until it is known whether this object still exists,
 * and only then shown. The result goes back to the awaiting caller: a text, none, or the engine's
 * exception.
 */
#include "App/Shell/ServicesFix.h"

#include "App/Shell/ProgramFixContext.h"
#include "App/Shell/ServicesProvider.h"
#include "TazelKit/Overlay/HUDController.h"
#include "TazelKit/Providers/SpellingOnlyMessage.h"
#include "TazelKit/Settings/SettingsStore.h"
#include "TazelKit/Support/Async/CancellationError.h"

namespace tazel {

namespace {

// Counts one running fix for as long as it lives.
class InFlight {
public:
    // Keeps only a weak reference, so that a running fix does not keep the counter alive. Its
    // expiry is what tells `fix` that the owner is gone, and the destructor then has nothing to
    // count down.
    explicit InFlight(const std::shared_ptr<int>& counter) : counter_(counter) { ++*counter; }
    ~InFlight() {
        if (const auto counter = counter_.lock()) {
            --*counter;
        }
    }
    InFlight(const InFlight&) = delete;
    InFlight& operator=(const InFlight&) = delete;

private:
    std::weak_ptr<int> counter_;
};

} // namespace

ServicesFix::ServicesFix(FixEngine engine, HUDController& hud, const SettingsStore& settings)
    : engine_(std::move(engine))
    , hud_(hud)
    , settings_(settings) {
}

ServicesFix::~ServicesFix() = default;

void ServicesFix::showMessage(const QString& text, const QString& symbol, double seconds) {
    // Read at each message, so switching the HUD off during a fix already silences its outcome.
    if (settings_.showHUD.value()) {
        hud_.showMessage(text, symbol, std::nullopt, seconds);
    }
}

Task<std::optional<QString>> ServicesFix::fix(QString text) {
    const InFlight counted(inFlight_);
    // The owner holds the only lasting reference to the counter, so this pointer expires with the
    // owner. It lives in the coroutine's frame and can be asked when `this` no longer can.
    const std::weak_ptr<int> alive = inFlight_;
    if (settings_.showHUD.value()) {
        hud_.showWorking(QStringLiteral("Fixing\u2026"), std::nullopt, 0.35);
    }
    const FixContext context = ProgramFixContext::make(requestBundleIdentifier, settings_);
    // A copy in the coroutine's frame: the engine in use must not vanish with this object while
    // the fix is suspended.
    const FixEngine engine = engine_;
    std::optional<FixOutcome> outcome;
    std::exception_ptr failure;
    try {
        outcome = co_await engine.fix(std::move(text), context, std::nullopt);
    } catch (...) {
        // Kept rather than handled here, so that success and failure both pass the check below
        // before a member is touched.
        failure = std::current_exception();
    }
    // From the `co_await` on, `this` may dangle; `settings_` and `hud_` may be used only after
    // this check.
    if (alive.expired()) {
        // The program is ending: nothing is left to show anything on.
        if (failure) {
            std::rethrow_exception(failure);
        }
        co_return std::nullopt;
    }
    if (failure) {
        QString message;
        try {
            // Thrown again only to sort it by type; the first handler that matches gives the
            // message.
            std::rethrow_exception(failure);
        } catch (const CancellationError&) {
            // Only the Services deadline cancels this fix.
            message = ServicesProvider::timedOutMessage;
        } catch (const Error& error) {
            message = error.errorDescription();
        } catch (const std::exception& error) {
            message = QString::fromUtf8(error.what());
        }
        showMessage(message, QStringLiteral("exclamationmark.triangle"), 2.5);
        // The caller still needs the failure, since the HUD message alone would leave it without
        // an answer.
        std::rethrow_exception(failure);
    }
    // Without a failure the outcome was assigned, so it holds a value here.
    switch (outcome->kind()) {
    case FixOutcome::Kind::changed:
        showMessage(QStringLiteral("Fixed"), QStringLiteral("checkmark.circle.fill"), 1.0);
        co_return outcome->text();
    case FixOutcome::Kind::spellingOnly: {
        const SpellingOnlyMessage message = SpellingOnlyMessage::forChoice(settings_.providerChoice.value());
        showMessage(message.text, message.symbol, message.seconds);
        co_return outcome->text();
    }
    case FixOutcome::Kind::unchanged:
        showMessage(QStringLiteral("Nothing to fix"), QStringLiteral("checkmark"), 1.6);
        // None stands for "keep the text as it was"; a refusal below returns the same and differs
        // only in its message.
        co_return std::nullopt;
    case FixOutcome::Kind::refused:
        showMessage(QStringLiteral("Couldn't fix this one"), QStringLiteral("hand.raised"), 1.6);
        co_return std::nullopt;
    }
    co_return std::nullopt;
}

} // namespace tazel
