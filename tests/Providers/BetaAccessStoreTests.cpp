#include "TazelKit/Providers/BetaAccessStore.h"

#include "TazelKit/Providers/BetaError.h"
#include "TazelKit/Support/Async/Async.h"
#include "TazelKit/Support/Async/VirtualClock.h"
#include "TazelKit/Support/InMemoryKeychainBackend.h"
#include "TazelKit/Support/QtHttpTransport.h"
#include "tests/Common/AsyncTesting.h"
#include "tests/Common/LoopbackHttpServer.h"
#include "tests/Providers/ProviderTesting.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace tazel {
namespace {

using test::LoopbackHttpServer;
using Response = LoopbackHttpServer::Response;
using namespace std::chrono_literals;

const QString service = QStringLiteral("com.hethan.vossel");
const QString account = QStringLiteral("vossel-beta-installation");
const QString wellFormed = QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");

// The store against a loopback service, over the real transport, with an in-memory Keychain.
class BetaAccessStoreTest : public ::testing::Test {
protected:
    // Registration tasks may still be letting go of their store: the transport is destroyed here,
    // on the main thread, once nothing else holds it.
    void TearDown() override {
        EXPECT_TRUE(test::pumpUntil([&] { return transport.use_count() == 1; }));
    }

    std::shared_ptr<BetaAccessStore> makeStore() {
        return BetaAccessStore::make(server.url(QString()), transport, Keychain(service, keychain), clock);
    }

    template <typename T>
    std::exception_ptr failureOf(const TaskHandle<T>& handle) {
        try {
            (void)test::runUntilFinished(handle);
        } catch (...) {
            return std::current_exception();
        }
        ADD_FAILURE() << "the call succeeded";
        return nullptr;
    }

    std::vector<LoopbackHttpServer::Request> requestsTo(const QByteArray& path) const {
        std::vector<LoopbackHttpServer::Request> found;
        for (const LoopbackHttpServer::Request& request : server.requests()) {
            if (request.path == path) {
                found.push_back(request);
            }
        }
        return found;
    }

    static TaskHandle<QString> credentialOf(const std::shared_ptr<BetaAccessStore>& store) {
        return spawn([store]() -> Task<QString> { co_return co_await store->credential(); });
    }
    static TaskHandle<BetaStatus> statusOf(const std::shared_ptr<BetaAccessStore>& store) {
        return spawn([store]() -> Task<BetaStatus> { co_return co_await store->status(); });
    }

    VirtualClock clock;
    LoopbackHttpServer server;
    std::shared_ptr<QtHttpTransport> transport = std::make_shared<QtHttpTransport>(clock);
    std::shared_ptr<InMemoryKeychainBackend> keychain = std::make_shared<InMemoryKeychainBackend>();
};

TEST(BetaAccessStoreRequest, JoinsThePathAndSetsTheCommonHeaders) {
    struct Case {
        const char* base;
        const char* expected;
    };
    for (const Case& c : {Case{"https://service.example", "https://service.example/v1/status"},
                          Case{"https://service.example/", "https://service.example/v1/status"},
                          Case{"https://service.example/api", "https://service.example/api/v1/status"}}) {
        SCOPED_TRACE(c.base);
        const HttpRequest request = BetaAccessStore::request(QUrl(QString::fromLatin1(c.base)),
                                                             QStringLiteral("v1/status"), wellFormed, "GET");
        EXPECT_EQ(request.url, QUrl(QString::fromLatin1(c.expected)));
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.idleTimeout, 35s);
        EXPECT_TRUE(request.carriesCredential);
        EXPECT_TRUE(request.body.isEmpty());
        EXPECT_EQ(headerValue(request.headers, "Authorization"), "Bearer " + wellFormed.toLatin1());
        EXPECT_EQ(headerValue(request.headers, "Content-Type"), QByteArray("application/json"));
    }
}

TEST(BetaAccessStoreServiceURL, TakesOnlyAnHTTPSAddressWithoutAPath) {
    struct Case {
        const char* configured;
        const char* expected; // "" for none
    };
    for (const Case& c :
         {Case{"", ""}, Case{"   ", ""}, Case{"https://service.example", "https://service.example"},
          Case{" https://service.example/ ", "https://service.example/"},
          Case{"https://service.example:8443", "https://service.example:8443"},
          Case{"http://service.example", ""}, Case{"http://127.0.0.1:8080", ""},
          Case{"ftp://service.example", ""}, Case{"https://", ""}, Case{"https://service.example/api", ""},
          Case{"https://service.example/?key=1", ""}, Case{"https://user:secret@service.example", ""},
          Case{"service.example", ""}}) {
        SCOPED_TRACE(c.configured);
        EXPECT_EQ(BetaAccessStore::serviceURL(QString::fromLatin1(c.configured)),
                  QUrl(QString::fromLatin1(c.expected)));
    }
    // This build is configured without the service.
    EXPECT_TRUE(BetaAccessStore::serviceURL().isEmpty());
}

// A build without the service: every call fails at once, with no Keychain read and no request.
TEST_F(BetaAccessStoreTest, WithoutAnAddressNothingIsReadOrSent) {
    const std::shared_ptr<BetaAccessStore> store =
        BetaAccessStore::make(QUrl(), transport, Keychain(service, keychain), clock);
    for (const std::exception_ptr& failure : {failureOf(credentialOf(store)), failureOf(statusOf(store))}) {
        try {
            std::rethrow_exception(failure);
        } catch (const BetaError& error) {
            EXPECT_EQ(error, BetaError::unavailable);
        } catch (...) {
            ADD_FAILURE() << "not a BetaError";
        }
    }
    EXPECT_NO_THROW(test::runOnMain([store]() -> Task<void> { co_await store->warmConnection(); }));
    EXPECT_EQ(keychain->calls(), 0);
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(BetaAccessStoreTest, KeepsAWellFormedCredentialAndReplacesAnyOther) {
    struct Case {
        const char* name;
        std::optional<QByteArray> stored;
        bool kept;
    };
    const std::vector<Case> cases{
        {"well formed", wellFormed.toLatin1(), true},
        {"none", std::nullopt, false},
        {"63 digits", wellFormed.toLatin1().left(63), false},
        {"65 digits", wellFormed.toLatin1() + "a", false},
        {"upper case", wellFormed.toLatin1().toUpper(), false},
        {"other character", wellFormed.toLatin1().left(63) + "g", false},
        {"empty", QByteArray(), false},
    };
    server.respond("/v1/installations", Response::text(200, ""));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        keychain = std::make_shared<InMemoryKeychainBackend>();
        if (c.stored) {
            keychain->setItem(service, account, *c.stored);
        }
        const int before = server.requestCount();
        const QString token = test::runUntilFinished(credentialOf(makeStore()));

        EXPECT_TRUE(BetaAccessStore::isWellFormedCredential(token)) << token.toStdString();
        if (c.kept) {
            EXPECT_EQ(token, wellFormed);
        } else {
            EXPECT_NE(token.toLatin1(), c.stored.value_or(QByteArray()));
        }
        EXPECT_EQ(keychain->item(service, account), token.toLatin1());
        const std::vector<LoopbackHttpServer::Request> all = server.requests();
        ASSERT_EQ(all.size(), static_cast<std::size_t>(before + 1));
        EXPECT_EQ(all.back().method, "POST");
        EXPECT_EQ(all.back().path, "/v1/installations");
        EXPECT_EQ(all.back().header("Authorization"), "Bearer " + token.toLatin1());
        EXPECT_EQ(all.back().header("Content-Type"), QByteArray("application/json"));
        EXPECT_TRUE(all.back().body.isEmpty());
    }
}

TEST_F(BetaAccessStoreTest, NewCredentialsAreRandom) {
    const QString first = BetaAccessStore::persistedCredential(Keychain(service, keychain));
    keychain->setItem(service, account, "stale");
    const QString second = BetaAccessStore::persistedCredential(Keychain(service, keychain));
    EXPECT_TRUE(BetaAccessStore::isWellFormedCredential(first));
    EXPECT_TRUE(BetaAccessStore::isWellFormedCredential(second));
    EXPECT_NE(first, second);
    EXPECT_EQ(BetaAccessStore::persistedCredential(Keychain(service, keychain)), second);
}

TEST_F(BetaAccessStoreTest, AKeychainFailureFailsTheCallWithoutARequest) {
    keychain->failWith(KeychainStatus::interactionNotAllowed);
    const std::exception_ptr failure = failureOf(credentialOf(makeStore()));
    try {
        std::rethrow_exception(failure);
    } catch (const KeychainError& error) {
        EXPECT_EQ(error, KeychainError::unexpectedStatus(KeychainStatus::interactionNotAllowed));
    } catch (...) {
        ADD_FAILURE() << "not a KeychainError";
    }
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(BetaAccessStoreTest, ConcurrentCallersShareOneRegistration) {
    const auto gate = server.makeGate();
    server.setHandler([gate](const LoopbackHttpServer::Request&) {
        gate->wait();
        return Response::text(200, "");
    });
    const std::shared_ptr<BetaAccessStore> store = makeStore();
    std::vector<TaskHandle<QString>> callers;
    for (int i = 0; i < 10; ++i) {
        callers.push_back(credentialOf(store));
    }
    ASSERT_TRUE(test::pumpUntil([&] { return server.requestCount() == 1; }));
    test::pumpMainLoop();
    gate->open();

    std::vector<QString> tokens;
    for (const TaskHandle<QString>& caller : callers) {
        tokens.push_back(test::runUntilFinished(caller));
    }
    for (const QString& token : tokens) {
        EXPECT_EQ(token, tokens.front());
    }
    EXPECT_EQ(requestsTo("/v1/installations").size(), 1u);
    // Registered: later calls need neither the network nor the Keychain.
    const int keychainCalls = keychain->calls();
    EXPECT_EQ(test::runUntilFinished(credentialOf(store)), tokens.front());
    EXPECT_EQ(server.requestCount(), 1);
    EXPECT_EQ(keychain->calls(), keychainCalls);
}

TEST_F(BetaAccessStoreTest, ACancelledWaiterLeavesAtOnceAndTheRegistrationCompletes) {
    const auto gate = server.makeGate();
    server.setHandler([gate](const LoopbackHttpServer::Request&) {
        gate->wait();
        return Response::text(200, "");
    });
    const std::shared_ptr<BetaAccessStore> store = makeStore();
    const TaskHandle<QString> caller = credentialOf(store);
    ASSERT_TRUE(test::pumpUntil([&] { return server.requestCount() == 1; }));
    caller.cancel();
    const std::exception_ptr failure = failureOf(caller);
    EXPECT_THROW(std::rethrow_exception(failure), CancellationError);
    EXPECT_FALSE(gate->isOpen());

    gate->open();
    const QString token = test::runUntilFinished(credentialOf(store));
    EXPECT_TRUE(BetaAccessStore::isWellFormedCredential(token));
    EXPECT_EQ(server.requestCount(), 1);
}

TEST_F(BetaAccessStoreTest, ARegistrationFailsUnless200AndTheNextCallTriesAgain) {
    struct Case {
        const char* name;
        Response reply;
        std::optional<BetaError::Value> expected; // none: success
    };
    const std::vector<Case> cases{
        {"201 with an envelope", Response::text(201, R"({"error":{"code":"registration_limited"}})"),
         BetaError::registrationLimited},
        {"429 limited", Response::text(429, R"({"error":{"code":"registration_limited"}})"),
         BetaError::registrationLimited},
        {"500 html", Response::text(500, "<html>oops</html>", "text/html"), BetaError::unavailable},
        {"200 empty", Response::text(200, ""), std::nullopt},
        {"200 with a body", Response::text(200, "whatever"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.respond("/v1/installations", c.reply);
        const std::shared_ptr<BetaAccessStore> store = makeStore();
        const int before = server.requestCount();
        const TaskHandle<QString> caller = credentialOf(store);
        if (!c.expected) {
            EXPECT_TRUE(BetaAccessStore::isWellFormedCredential(test::runUntilFinished(caller)));
            continue;
        }
        try {
            std::rethrow_exception(failureOf(caller));
        } catch (const BetaError& error) {
            EXPECT_EQ(error, *c.expected);
        } catch (...) {
            ADD_FAILURE() << "not a BetaError";
        }
        server.respond("/v1/installations", Response::text(200, ""));
        EXPECT_TRUE(BetaAccessStore::isWellFormedCredential(test::runUntilFinished(credentialOf(store))));
        EXPECT_EQ(server.requestCount(), before + 2);
    }
}

TEST_F(BetaAccessStoreTest, TheCredentialIsNeverSentInTheClearToAnotherHost) {
    const std::shared_ptr<BetaAccessStore> store = BetaAccessStore::make(
        QUrl(QStringLiteral("http://service.invalid")), transport, Keychain(service, keychain), clock);
    try {
        std::rethrow_exception(failureOf(credentialOf(store)));
    } catch (const HttpError& error) {
        EXPECT_EQ(error.kind(), HttpError::Kind::insecure);
    } catch (...) {
        ADD_FAILURE() << "not refused";
    }
}

TEST_F(BetaAccessStoreTest, StatusReadsTheAllowanceOrTheEnvelope) {
    server.respond("/v1/installations", Response::text(200, ""));
    const std::shared_ptr<BetaAccessStore> store = makeStore();
    const QString token = test::runUntilFinished(credentialOf(store));

    struct Case {
        const char* name;
        Response reply;
        std::optional<BetaStatus> expected;
        std::optional<BetaError::Value> error; // neither: a decoding failure
    };
    const std::vector<Case> cases{
        {"no renewal", Response::text(200, R"({"limit":2000,"used":12,"remaining":1988})"),
         BetaStatus{2000, 12, 1988, std::nullopt}, std::nullopt},
        {"null renewal", Response::text(200, R"({"limit":2000,"used":12,"remaining":1988,"resetsAt":null})"),
         BetaStatus{2000, 12, 1988, std::nullopt}, std::nullopt},
        {"renewal and extras",
         Response::text(200,
                        R"({"limit":2000,"used":0,"remaining":2000,"resetsAt":1772323200.5,"plan":"x"})"),
         BetaStatus{2000, 0, 2000, 1772323200.5}, std::nullopt},
        {"fractional count", Response::text(200, R"({"limit":2000,"used":12.5,"remaining":1988})"),
         std::nullopt, std::nullopt},
        {"missing count", Response::text(200, R"({"limit":2000,"used":12})"), std::nullopt, std::nullopt},
        {"not json", Response::text(200, "<html/>"), std::nullopt, std::nullopt},
        {"quota", Response::text(429, R"({"error":{"code":"quota_exhausted"}})"), std::nullopt,
         BetaError::quotaExhausted},
        {"bad gateway", Response::text(502, "bad gateway"), std::nullopt, BetaError::unavailable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.respond("/v1/status", c.reply);
        const TaskHandle<BetaStatus> call = statusOf(store);
        if (c.expected) {
            EXPECT_EQ(test::runUntilFinished(call), *c.expected);
        } else {
            try {
                std::rethrow_exception(failureOf(call));
            } catch (const BetaError& error) {
                ASSERT_TRUE(c.error);
                EXPECT_EQ(error, *c.error);
            } catch (const BetaStatus::DecodingError&) {
                EXPECT_FALSE(c.error);
            } catch (...) {
                ADD_FAILURE() << "unexpected error";
            }
        }
        const LoopbackHttpServer::Request last = server.requests().back();
        EXPECT_EQ(last.method, "GET");
        EXPECT_EQ(last.path, "/v1/status");
        EXPECT_EQ(last.header("Authorization"), "Bearer " + token.toLatin1());
        EXPECT_EQ(last.header("Content-Type"), QByteArray("application/json"));
    }
    EXPECT_EQ(requestsTo("/v1/installations").size(), 1u);
}

TEST_F(BetaAccessStoreTest, AnUnregisteredReplyMakesTheNextCallRegisterAgain) {
    server.respond("/v1/installations", Response::text(200, ""));
    const std::shared_ptr<BetaAccessStore> store = makeStore();
    const QString token = test::runUntilFinished(credentialOf(store));

    server.respond("/v1/status", Response::text(401, R"({"error":{"code":"unregistered"}})"));
    EXPECT_THROW(test::runUntilFinished(statusOf(store)), BetaError);

    server.respond("/v1/status", Response::text(200, R"({"limit":2000,"used":1,"remaining":1999})"));
    EXPECT_EQ(test::runUntilFinished(statusOf(store)).remaining, 1999);
    // Registered again with the same credential, once.
    const std::vector<LoopbackHttpServer::Request> registrations = requestsTo("/v1/installations");
    ASSERT_EQ(registrations.size(), 2u);
    EXPECT_EQ(registrations.back().header("Authorization"), "Bearer " + token.toLatin1());
    EXPECT_EQ(test::runUntilFinished(credentialOf(store)), token);
    EXPECT_EQ(requestsTo("/v1/installations").size(), 2u);
}

TEST_F(BetaAccessStoreTest, WarmingActsAtMostOncePer45Seconds) {
    server.respond("/v1/installations", Response::text(200, ""));
    server.respond("/v1/status", Response::text(200, R"({"limit":2000,"used":1,"remaining":1999})"));
    const std::shared_ptr<BetaAccessStore> store = makeStore();
    const auto warm = [store]() -> Task<void> { co_await store->warmConnection(); };

    test::runOnMain(warm); // not registered yet: registers
    EXPECT_EQ(requestsTo("/v1/installations").size(), 1u);
    clock.advance(45s);
    test::runOnMain(warm); // 45 s exactly: too soon
    EXPECT_EQ(server.requestCount(), 1);
    clock.advance(1ms);
    test::runOnMain(warm); // registered: asks for the status
    ASSERT_EQ(server.requestCount(), 2);
    EXPECT_EQ(server.requests().back().path, "/v1/status");

    // A failing warm-up reports nothing.
    server.respond("/v1/status", Response::text(500, "down"));
    clock.advance(46s);
    EXPECT_NO_THROW(test::runOnMain(warm));
    EXPECT_EQ(server.requestCount(), 3);
}

} // namespace
} // namespace tazel
