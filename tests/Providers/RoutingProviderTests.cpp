/*
 * Checks which connection a RoutingProvider hands a request to, and what comes back when that
 * connection fails. The fixture writes the choice into temporary defaults, and the routing object
 * reads it through a callback, so one object can be followed across changes of the setting. Three
 * fakes stand behind it and answer with their own names, which makes the returned text show who
 * was asked. The last test leaves the fixture aside and puts the real LocalProvider behind the
 * routing to check its error messages.
 */
#include "TazelKit/Providers/LocalProvider.h"
#include "TazelKit/Providers/RoutingProvider.h"

#include "TazelKit/Engine/Fix/ProviderError.h"
#include "TazelKit/Settings/SettingsStore.h"
#include "TazelKit/Support/Async/VirtualClock.h"
#include "tests/Common/AsyncTesting.h"
#include "tests/Common/FakeFixProvider.h"
#include "tests/Common/TemporaryDefaults.h"
#include "tests/Providers/ProviderTesting.h"

#include <gtest/gtest.h>

#include <memory>

namespace tazel {
namespace {

using test::FakeFixProvider;

// The routing connection over three scripted connections, choosing by the stored setting.
class RoutingProviderTest : public ::testing::Test {
protected:
    // The default reply of a fake is its own name, so a test can tell from the text alone which
    // connection answered. The members are already built when this body runs.
    RoutingProviderTest() {
        for (FakeFixProvider* fake : {claude.get(), local.get(), managed.get()}) {
            fake->setDefault(FakeFixProvider::Step::reply(fake->name()));
        }
    }

    // No value removes the key, which is a different state from storing an empty string; the table
    // of cases below covers both.
    void store(const std::optional<QString>& choice) {
        if (choice) {
            defaults->set(QStringLiteral("providerChoice"), PlistValue(*choice));
        } else {
            defaults->remove(QStringLiteral("providerChoice"));
        }
    }

    // Runs one request to its end and returns the text. A ProviderError thrown inside the
    // coroutine comes out of this call, which the error test relies on.
    QString fix(const QString& text = QStringLiteral("helo")) {
        return test::runOnMain(
            [this, text]() -> Task<QString> { co_return co_await routing.fix(text, test::makeContext()); });
    }

    // Order matters here: members are built from top to bottom, the fakes take the clock, and
    // routing takes the three pointers, so routing has to come last. Destruction runs the other
    // way, so routing goes before the defaults its callback reads.
    VirtualClock clock;
    test::TemporaryDefaults defaults;
    std::shared_ptr<FakeFixProvider> claude =
        std::make_shared<FakeFixProvider>(clock, QStringLiteral("Claude"));
    std::shared_ptr<FakeFixProvider> local =
        std::make_shared<FakeFixProvider>(clock, QStringLiteral("On-device"));
    std::shared_ptr<FakeFixProvider> managed =
        std::make_shared<FakeFixProvider>(clock, QStringLiteral("Tazel"));
    // The callback looks the setting up when it is called instead of capturing a value, so store()
    // takes effect without building a new routing object.
    RoutingProvider routing{claude, local, managed,
                            [this] { return SettingsStore::storedProviderChoice(defaults.defaults()); }};
};

TEST_F(RoutingProviderTest, EachCallGoesToTheConnectionChosenAtThatMoment) {
    struct Case {
        std::optional<QString> stored;
        QString expected;
    };
    // Unset, empty and wrongly cased values all end at the managed connection: "AUTO" is not the
    // exact "auto", so it gives "Tazel", whereas "auto" gives "Claude".
    const std::vector<Case> cases{
        {std::nullopt, QStringLiteral("Tazel")},
        {QStringLiteral("managed"), QStringLiteral("Tazel")},
        {QStringLiteral("auto"), QStringLiteral("Claude")},
        {QStringLiteral("claude"), QStringLiteral("Claude")},
        {QStringLiteral("local"), QStringLiteral("On-device")},
        {QStringLiteral("AUTO"), QStringLiteral("Tazel")},
        {QStringLiteral("Claude"), QStringLiteral("Tazel")},
        {QStringLiteral(""), QStringLiteral("Tazel")},
    };
    // One routing connection throughout: every change applies to the next call without a rebuild.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.value_or(QStringLiteral("<none>")).toStdString());
        store(c.stored);
        const std::shared_ptr<FakeFixProvider>& chosen =
            c.expected == QLatin1String("Claude") ? claude
                                                  : (c.expected == QLatin1String("Tazel") ? managed : local);
        // The fakes live through the whole loop and their counts add up, so the checks compare
        // against the counts before this round. A total up by one together with the chosen fake up
        // by one proves that the other two were not warmed up.
        const int warmUps = claude->warmUps() + local->warmUps() + managed->warmUps();
        const int chosenWarmUps = chosen->warmUps();
        EXPECT_EQ(routing.name(), c.expected);
        EXPECT_EQ(fix(), c.expected);
        routing.warmUp();
        EXPECT_EQ(chosen->calls().back().text, QStringLiteral("helo"));
        EXPECT_EQ(claude->warmUps() + local->warmUps() + managed->warmUps(), warmUps + 1);
        EXPECT_EQ(chosen->warmUps(), chosenWarmUps + 1);
    }
    // One fix() per case makes eight calls in total; a higher sum would mean that some request had
    // also been sent to a second connection.
    EXPECT_EQ(claude->callCount() + local->callCount() + managed->callCount(), cases.size());
}

TEST_F(RoutingProviderTest, AnErrorReachesTheCallerUnchangedAndNoOtherConnectionIsTried) {
    // The "auto" choice is the telling one, since its title speaks of local tools when the model
    // cannot answer. The routing object itself does not fall back: the failure goes to the caller.
    store(QStringLiteral("auto"));
    const ProviderError overloaded = ProviderError::http(529, QStringLiteral("overloaded_error"));
    claude->script(FakeFixProvider::Step::fail(overloaded));
    try {
        fix();
        ADD_FAILURE() << "no error";
    } catch (const ProviderError& error) {
        EXPECT_EQ(error, overloaded);
    }
    EXPECT_EQ(managed->callCount(), 0u);
    EXPECT_EQ(local->callCount(), 0u);
}

TEST_F(RoutingProviderTest, AChangeDuringACallAppliesToLaterCallsOnly) {
    store(QStringLiteral("managed"));
    managed->script(FakeFixProvider::Step::hold());
    const TaskHandle<QString> held = spawn([this]() -> Task<QString> {
        co_return co_await routing.fix(QStringLiteral("a"), test::makeContext());
    });
    // The change of setting below must come after the first call has reached the managed fake.
    // Without this wait the call might still read the new value, and the test would no longer
    // cover a call in progress.
    ASSERT_TRUE(test::pumpUntil([&] { return managed->heldCount() == 1; }));
    store(QStringLiteral("claude"));
    EXPECT_EQ(fix(), QStringLiteral("Claude"));
    // The held call ends with the answer of the connection it began with, although the setting has
    // said "claude" since before the release.
    managed->release(QStringLiteral("managed answer"));
    EXPECT_EQ(test::runUntilFinished(held), QStringLiteral("managed answer"));
}

// The local tools have no model: every request that reaches them fails at once, naming what the
// request needs and where to get it, and is neither retried nor taken for an unreachable model.
TEST(LocalProvider, EveryRequestSaysWhatItNeeds) {
    VirtualClock clock;
    // The real LocalProvider takes the second place, which is the one the fixed choice selects.
    // The fakes merely fill the other two.
    RoutingProvider routing(std::make_shared<FakeFixProvider>(clock), std::make_shared<LocalProvider>(),
                            std::make_shared<FakeFixProvider>(clock), [] { return ProviderChoice::local; });
    EXPECT_EQ(routing.name(), QStringLiteral("Local tools"));
    routing.warmUp();
    const QString where = QStringLiteral(
        " an AI connection. Choose Custom model in Settings \u2192 Advanced and add your Anthropic key.");
    // The first words depend on the request and the rest is shared. They follow the feature's
    // label and not the name of the factory function: shorter() gives "Concise needs" and
    // technical() gives "Code needs".
    const struct {
        FixContext context;
        QString message;
    } cases[] = {
        {test::makeContext(), QStringLiteral("Grammar fixes need") + where},
        {FixContext{.isQuestion = true}, QStringLiteral("Ask needs") + where},
        {FixContext{.rewrite = RewriteInstruction::clearer()}, QStringLiteral("Improve needs") + where},
        {FixContext{.rewrite = RewriteInstruction::shorter()}, QStringLiteral("Concise needs") + where},
        {FixContext{.rewrite = RewriteInstruction::message()}, QStringLiteral("Message needs") + where},
        {FixContext{.rewrite = RewriteInstruction::technical()}, QStringLiteral("Code needs") + where},
        {FixContext{.rewrite = RewriteInstruction::enhancePrompt()},
         QStringLiteral("Enhance Prompt needs") + where},
        {FixContext{.rewrite = RewriteInstruction::translate(QStringLiteral("French"))},
         QStringLiteral("Translate needs") + where},
    };
    for (const auto& [context, message] : cases) {
        try {
            test::runOnMain([&routing, context]() -> Task<QString> {
                co_return co_await routing.fix(QStringLiteral("helo"), context);
            });
            ADD_FAILURE() << "no error for " << message.toStdString();
        } catch (const ProviderError& error) {
            // The error carries the complete sentence, so errorDescription() has to return it with
            // nothing added.
            EXPECT_EQ(error, ProviderError::needsModel(message));
            EXPECT_EQ(error.errorDescription(), message);
            EXPECT_FALSE(error.isReachabilityFailure());
            EXPECT_FALSE(error.isRetryable());
        }
    }
}

} // namespace
} // namespace tazel
