/*
 * Runs the decision client, the instruction client and the automatic edit engine over real HTTP
 * against a loopback server, and checks what goes out and how replies are read. A call passes from
 * a provider through ZubTransport, which uses the fixture's scheduler and a credential store that
 * registers with the service. Equal requests within one test are joined or answered from the
 * cache, so cases that need a request of their own differ in path or text. Failures are compared
 * as short log words. The last test covers a provider that fails without any service.
 */
#include "TazelKit/Zub/ZubTransport.h"

#include "TazelKit/Providers/BetaAccessStore.h"
#include "TazelKit/Providers/BetaError.h"
#include "TazelKit/Support/Async/CancellationError.h"
#include "TazelKit/Support/Async/VirtualClock.h"
#include "TazelKit/Support/InMemoryKeychainBackend.h"
#include "TazelKit/Support/QtHttpTransport.h"
#include "TazelKit/Zub/AppEditCeilings.h"
#include "TazelKit/Zub/AutomaticEditEngine.h"
#include "TazelKit/Zub/FieldEligibility.h"
#include "TazelKit/Zub/InstructionProvider.h"
#include "TazelKit/Zub/ManagedDecisionProvider.h"
#include "TazelKit/Zub/ZubDecodingError.h"
#include "TazelKit/Zub/ZubReply.h"
#include "TazelKit/Zub/ZubRequestScheduler.h"
#include "tests/Common/AsyncTesting.h"
#include "tests/Common/FakeSpellChecker.h"
#include "tests/Common/LoopbackHttpServer.h"
#include "tests/Common/QtPrinters.h"
#include "tests/Common/TemporaryDefaults.h"
#include "tests/Zub/ZubAnswerSamples.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <map>
#include <set>
#include <variant>

namespace tazel {
namespace {

using test::LoopbackHttpServer;
using test::TemporaryDefaults;
using Response = LoopbackHttpServer::Response;
using Step = LoopbackHttpServer::Step;

QByteArray json(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// A voice answer that the default policy accepts (score 3.2, expected 3.2) or refuses (3.0).
QJsonObject voice(double score) {
    // The probabilities lie on 3 and 4 so that their mean equals the score: 3.2 gives 0.8 and 0.2,
    // and 3 * 0.8 + 4 * 0.2 = 3.2. The score has to stay between 3 and 4, or one of them turns
    // negative.
    return {{"type", "score"},
            {"score", score},
            {"confidence", 0.9},
            {"probabilities", QJsonObject{{"0", 0}, {"1", 0}, {"2", 0}, {"3", 4 - score}, {"4", score - 3}}}};
}

// The decision service on loopback, reached over the real transport with a registered credential.
class ZubTransportTest : public ::testing::Test {
protected:
    // Registration has to succeed before a request can carry a credential. Tests that install
    // their own handler answer this path in it.
    ZubTransportTest() { server.respond("/v1/installations", Response::text(200, "")); }
    void TearDown() override {
        // The providers and the store are dropped first because they keep the transport in use.
        // Pumping until the fixture's pointer is the only one left lets unfinished calls release
        // it while the clock and the server still exist.
        decisions.reset();
        instructions.reset();
        access.reset();
        EXPECT_TRUE(test::pumpUntil([&] { return transport.use_count() == 1; }));
    }

    // The value, or the log reason of the failure.
    template <typename T>
    static std::variant<T, QString> outcome(const TaskHandle<T>& handle) {
        try {
            return test::runUntilFinished(handle);
        } catch (...) {
            return FieldEligibility::Rejection::logReason(std::current_exception());
        }
    }
    template <typename T>
    static QString failure(const TaskHandle<T>& handle) {
        // The first alternative is the value, the second the log word. T cannot be QString, since
        // holds_alternative and get need the two types to differ.
        const auto result = outcome(handle);
        return std::holds_alternative<QString>(result) ? std::get<QString>(result)
                                                       : QStringLiteral("succeeded");
    }

    // Signals stay empty and neither context nor level is given, so two calls with equal path,
    // text and instruction form the same request apart from the requestID.
    TaskHandle<QByteArray> send(const QString& path, const QString& text,
                                std::optional<QString> instruction = std::nullopt) {
        const ZubTransport zub = transportOver(access);
        return spawn([zub, path, text, instruction] {
            return zub.send(path, text, ContextSignals{}, instruction, std::nullopt, std::nullopt);
        });
    }
    ZubTransport transportOver(std::shared_ptr<BetaAccessStore> store) const {
        return ZubTransport(store, scheduler);
    }

    std::vector<LoopbackHttpServer::Request> requestsTo(const QByteArray& path) const {
        return server.requestsTo(path);
    }

    VirtualClock clock;
    LoopbackHttpServer server;
    std::shared_ptr<QtHttpTransport> transport = std::make_shared<QtHttpTransport>(clock);
    // Initializers run in declaration order: the store needs the clock, the server and the
    // transport above it, and the providers below need the store and the scheduler. The keychain
    // lives in memory and is new for each test, so no credential carries over.
    std::shared_ptr<BetaAccessStore> access = BetaAccessStore::make(
        server.url(QString()), transport,
        Keychain(QStringLiteral("com.hethan.vossel"), std::make_shared<InMemoryKeychainBackend>()), clock);
    std::shared_ptr<ZubRequestScheduler> scheduler = ZubRequestScheduler::make(clock);
    std::shared_ptr<ManagedDecisionProvider> decisions =
        std::make_shared<ManagedDecisionProvider>(ZubTransport(access, scheduler));
    std::shared_ptr<ManagedInstructionProvider> instructions =
        std::make_shared<ManagedInstructionProvider>(ZubTransport(access, scheduler));
};

// Compares the whole body and the complete set of added headers, so an extra member or header
// fails as well. The instruction goes out with its surrounding spaces.
TEST_F(ZubTransportTest, SendsTheBodyWithItsOwnTwoHeaders) {
    server.respond("/v2/instruction", Response::text(200, "{}", "application/json"));
    ContextSignals fieldSignals;
    fieldSignals.app = QStringLiteral("Mail");
    const ZubTransport zub = transportOver(access);
    const auto call = spawn([zub, fieldSignals] {
        return zub.send("v2/instruction", "Hello", fieldSignals, QStringLiteral(" shorter "),
                        ContextKind::other, EditLevel::polish);
    });
    EXPECT_EQ(outcome(call), (std::variant<QByteArray, QString>(QByteArray("{}"))));

    const auto sent = requestsTo("/v2/instruction");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "POST");
    const QJsonObject body = QJsonDocument::fromJson(sent[0].body).object();
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$")
                    .match(body.value("requestID").toString())
                    .hasMatch());
    // The requestID cannot be known in advance, so it is matched by its form, an upper-case UUID,
    // and removed before the exact comparison.
    QJsonObject rest = body;
    rest.remove("requestID");
    EXPECT_EQ(rest, (QJsonObject{{"version", 1},
                                 {"text", "Hello"},
                                 {"signals", QJsonObject{{"app", "Mail"}}},
                                 {"instruction", " shorter "},
                                 {"context", "other"},
                                 {"level", "polish"}}));
    EXPECT_TRUE(QRegularExpression("^Bearer [0-9a-f]{64}$")
                    .match(QString::fromUtf8(sent[0].header("Authorization").value_or("")))
                    .hasMatch());
    EXPECT_EQ(sent[0].header("Content-Type"), "application/json");
    // Header names are case-insensitive, so they are compared in lower case after the ones the
    // HTTP stack and the server add are taken out.
    std::set<QByteArray> ours;
    for (const auto& [name, value] : sent[0].headers) {
        ours.insert(name.toLower());
    }
    for (const char* transportOwn :
         {"host", "content-length", "connection", "accept-encoding", "accept-language", "user-agent",
          // what the loopback server adds of its own
          "local_addr", "local_port", "remote_addr", "remote_port"}) {
        ours.erase(transportOwn);
    }
    EXPECT_EQ(ours, (std::set<QByteArray>{"authorization", "content-type"}));
}

TEST_F(ZubTransportTest, CapsTheBodyAtTwentyKilobytesBeforeTheCredential) {
    server.respond("/v2/instruction", Response::text(200, "{}"));
    ASSERT_EQ(outcome(send("v2/instruction", QString(), QStringLiteral("x"))).index(), 0u);
    // Measures the JSON around an empty text. Each letter a adds one byte and the requestID has a
    // fixed length, so 20480 - emptyBody letters make a body of exactly 20480 bytes.
    const qsizetype emptyBody = requestsTo("/v2/instruction").front().body.size();
    const qsizetype installations = requestsTo("/v1/installations").size();

    EXPECT_EQ(failure(send("v2/instruction", QString(20480 - emptyBody, 'a'), QStringLiteral("x"))),
              "succeeded");
    EXPECT_EQ(requestsTo("/v2/instruction").back().body.size(), 20480);

    // One byte more is refused before anything is sent: neither the instruction path nor the
    // registration path sees another request.
    EXPECT_EQ(failure(send("v2/instruction", QString(20481 - emptyBody, 'a'), QStringLiteral("x"))),
              "BetaError.invalid_input");
    EXPECT_EQ(requestsTo("/v2/instruction").size(), 2u);
    EXPECT_EQ(requestsTo("/v1/installations").size(), static_cast<std::size_t>(installations));
}

// 65536 bytes pass and 65537 fail. The bodies are not JSON, which shows that send() hands the
// bytes back without parsing them.
TEST_F(ZubTransportTest, AcceptsRepliesUpToSixtyFourKilobytes) {
    server.respond("/v2/a", Response::text(200, QByteArray(65536, 'x')));
    server.respond("/v2/b", Response::text(200, QByteArray(65537, 'x')));
    server.respond("/v2/c", Response::text(500, QByteArray(65537, 'x')));
    EXPECT_EQ(std::get<QByteArray>(outcome(send("v2/a", "t"))).size(), 65536);
    EXPECT_EQ(failure(send("v2/b", "t")), "BetaError.beta_unavailable");
    EXPECT_EQ(failure(send("v2/c", "t")), "BetaError.beta_unavailable");
}

// A 503 with code busy stays busy, and a 413 with input_too_large becomes invalid_input. An empty
// error body, a success status other than 200 and a connection dropped in the middle of the body
// all end as beta_unavailable.
TEST_F(ZubTransportTest, MapsStatusesAndFailures) {
    server.respond("/v2/busy", Response::text(503, R"({"error":{"code":"busy"}})"));
    server.respond("/v2/large", Response::text(413, R"({"error":{"code":"input_too_large"}})"));
    server.respond("/v2/empty", Response::text(500, ""));
    server.respond("/v2/created", Response::text(201, "{}"));
    server.respond("/v2/dropped", {200, {}, {Step::send("{\"vers"), Step::drop()}, false, 100});
    EXPECT_EQ(failure(send("v2/busy", "t")), "BetaError.busy");
    EXPECT_EQ(failure(send("v2/large", "t")), "BetaError.invalid_input");
    EXPECT_EQ(failure(send("v2/empty", "t")), "BetaError.beta_unavailable");
    EXPECT_EQ(failure(send("v2/created", "t")), "BetaError.beta_unavailable");
    EXPECT_EQ(failure(send("v2/dropped", "t")), "BetaError.beta_unavailable");
}

TEST_F(ZubTransportTest, APlainHttpServiceElsewhereGetsNothing) {
    // This store has a plain http base URL that is not loopback. Names under .invalid are reserved
    // and do not resolve, so the test reaches no host.
    const auto remote = BetaAccessStore::make(
        QUrl("http://zub.invalid"), transport,
        Keychain(QStringLiteral("com.hethan.vossel"), std::make_shared<InMemoryKeychainBackend>()), clock);
    const ZubTransport zub = transportOver(remote);
    const auto call = spawn([zub] {
        return zub.send("v2/decision", "t", ContextSignals{}, std::nullopt, std::nullopt, std::nullopt);
    });
    EXPECT_EQ(failure(call), "BetaError.beta_unavailable");
}

TEST_F(ZubTransportTest, TheSoleCallerGivingUpSendsOneCancelCall) {
    const auto gate = server.makeGate();
    server.respond("/v2/decision", {200, {}, {Step::waitFor(gate), Step::send("{}")}});
    server.respond("/v1/cancel", Response::text(200, ""));
    // Equal calls join, so the server sees one request with two callers waiting on it. The gate
    // holds the reply back until the cancellations are done.
    const auto first = send("v2/decision", "t");
    const auto second = send("v2/decision", "t");
    ASSERT_TRUE(test::pumpUntil([&] { return requestsTo("/v2/decision").size() == 1; }));
    first.cancel();
    test::pumpMainLoop();
    // Nothing should happen here, so the wait has to run its full 200 ms before it counts as
    // passed.
    EXPECT_FALSE(
        test::waitUntil([&] { return !requestsTo("/v1/cancel").empty(); }, std::chrono::milliseconds(200)))
        << "the second caller still waits";
    second.cancel();
    EXPECT_EQ(failure(second), "CancellationError");
    ASSERT_TRUE(test::pumpUntil([&] { return requestsTo("/v1/cancel").size() == 1; }));
    // Opened only after the cancel call has arrived; a reply sent earlier could end the exchange
    // before there was anything to cancel.
    gate->open();
    const QString requestID = QJsonDocument::fromJson(requestsTo("/v2/decision").front().body)
                                  .object()
                                  .value("requestID")
                                  .toString();
    // The cancel call names the exchange by the requestID of the original request, and it carries
    // a credential as well.
    EXPECT_EQ(QJsonDocument::fromJson(requestsTo("/v1/cancel").front().body).object(),
              (QJsonObject{{"requestID", requestID}}));
    EXPECT_TRUE(requestsTo("/v1/cancel").front().header("Authorization").has_value());
    test::pumpMainLoop();
    EXPECT_EQ(requestsTo("/v1/cancel").size(), 1u);
}

TEST_F(ZubTransportTest, TheForegroundFlagSeparatesKeys) {
    server.respond("/v2/decision", Response::text(200, "{}"));
    const ZubTransport zub = transportOver(access);
    // The flag is bound around the call, and send() takes it from there rather than as an
    // argument. Text and path are the same throughout, so the flag alone accounts for the second
    // request.
    const auto sendWith = [&](bool foreground) {
        return spawn([zub, foreground] {
            return ZubRequestScheduler::foreground.withValue(foreground, [zub] {
                return zub.send("v2/decision", "same", ContextSignals{}, std::nullopt, std::nullopt,
                                std::nullopt);
            });
        });
    };
    EXPECT_EQ(outcome(sendWith(true)).index(), 0u);
    EXPECT_EQ(outcome(sendWith(true)).index(), 0u);
    EXPECT_EQ(requestsTo("/v2/decision").size(), 1u) << "the second reply came from the cache";
    EXPECT_EQ(outcome(sendWith(false)).index(), 0u);
    EXPECT_EQ(requestsTo("/v2/decision").size(), 2u);
}

TEST_F(ZubTransportTest, ClassifyChecksTheTextAndTheReply) {
    server.setHandler([](const LoopbackHttpServer::Request& request) {
        const QString text = QJsonDocument::fromJson(request.body).object().value("text").toString();
        if (request.path == "/v1/installations") {
            return Response::text(200, "");
        }
        if (text == "version two") {
            return Response::text(200, R"({"version":2,"answers":{}})");
        }
        if (text == "no answers") {
            return Response::text(200, R"({"version":1})");
        }
        return Response::text(200, R"({"version":1,"answers":{"needs_edit":{"type":"noul","noul":0.9}}})");
    });
    const auto classify = [this](const QString& text) {
        return spawn([this, text] { return decisions->classify(text, ContextSignals{}, std::nullopt); });
    };
    // Empty text and 801 characters are refused without contacting the server, not even for
    // registration; 800 characters pass.
    EXPECT_EQ(failure(classify(QString())), "BetaError.invalid_input");
    EXPECT_EQ(failure(classify(QString(801, 'a'))), "BetaError.invalid_input");
    EXPECT_EQ(server.requestCount(), 0);
    const auto answers = outcome(classify(QString(800, 'a')));
    ASSERT_EQ(answers.index(), 0u);
    EXPECT_EQ(std::get<0>(answers).at("needs_edit").yesProbability(), 0.9);
    // An unsupported version and a malformed reply stay distinct: the first gives
    // beta_unavailable, the second ZubDecodingError.
    EXPECT_EQ(failure(classify("version two")), "BetaError.beta_unavailable");
    EXPECT_EQ(failure(classify("no answers")), "ZubDecodingError");
}

TEST_F(ZubTransportTest, GenerateAsksOnlyForPolishOrRewriteWithinTheContext) {
    server.respond("/v2/automatic-edit",
                   Response::text(200, json({{"version", 1}, {"text", "Better."}, {"voice", voice(3.2)}})));
    const auto generate = [this](ContextKind context, EditLevel level) {
        return spawn([this, context, level] {
            return decisions->generate("Good.", ContextSignals{}, context, level);
        });
    };
    // The typo level is not open to generation, a search field takes no polish and a work chat no
    // rewrite. All three are refused before a request, while a formal e-mail accepts a rewrite.
    EXPECT_EQ(failure(generate(ContextKind::formalEmail, EditLevel::typo)), "BetaError.invalid_input");
    EXPECT_EQ(failure(generate(ContextKind::search, EditLevel::polish)), "BetaError.invalid_input");
    EXPECT_EQ(failure(generate(ContextKind::workChat, EditLevel::rewrite)), "BetaError.invalid_input");
    EXPECT_TRUE(requestsTo("/v2/automatic-edit").empty());
    EXPECT_EQ(outcome(generate(ContextKind::formalEmail, EditLevel::rewrite)),
              (std::variant<std::optional<QString>, QString>(std::optional<QString>("Better."))));
}

// A reply that cannot be used as an edit is a success with an empty optional, not a failure:
// unchanged, empty or absent text, 1601 characters where 1600 pass, a voice at 3.0 or none at all.
// Among these cases only the unsupported version is reported as an error.
TEST_F(ZubTransportTest, GenerateKeepsOnlyANewTextInTheWritersVoice) {
    const QString longest(1600, 'b');
    // Each case sends its own text, so no reply comes from the cache; "same" echoes the text.
    const std::map<QString, QJsonObject> replies{
        {"same", {{"version", 1}, {"voice", voice(3.2)}}},
        {"empty", {{"version", 1}, {"text", ""}, {"voice", voice(3.2)}}},
        {"absent", {{"version", 1}, {"voice", voice(3.2)}}},
        {"too long", {{"version", 1}, {"text", QString(1601, 'b')}, {"voice", voice(3.2)}}},
        {"longest", {{"version", 1}, {"text", longest}, {"voice", voice(3.2)}}},
        {"another voice", {{"version", 1}, {"text", longest}, {"voice", voice(3.0)}}},
        {"no voice", {{"version", 1}, {"text", "Better."}}},
        {"version two", {{"version", 2}, {"text", "Better."}, {"voice", voice(3.2)}}},
    };
    // The handler takes a copy of the table because the server belongs to the fixture and outlives
    // this function's locals.
    server.setHandler([replies](const LoopbackHttpServer::Request& request) {
        if (request.path != "/v2/automatic-edit") {
            return Response::text(200, "");
        }
        const QString text = QJsonDocument::fromJson(request.body).object().value("text").toString();
        QJsonObject reply = replies.at(text);
        if (text == "same") {
            reply.insert("text", text);
        }
        return Response::text(200, json(reply));
    });
    const std::vector<std::pair<QString, std::optional<QString>>> expected{
        {"same", std::nullopt},     {"empty", std::nullopt}, {"absent", std::nullopt},
        {"too long", std::nullopt}, {"longest", longest},    {"another voice", std::nullopt},
        {"no voice", std::nullopt},
    };
    for (const auto& [text, result] : expected) {
        SCOPED_TRACE(text.toStdString());
        const auto call = spawn([this, text] {
            return decisions->generate(text, ContextSignals{}, ContextKind::formalEmail, EditLevel::rewrite);
        });
        EXPECT_EQ(outcome(call), (std::variant<std::optional<QString>, QString>(result)));
    }
    const auto versionTwo = spawn([this] {
        return decisions->generate("version two", ContextSignals{}, ContextKind::formalEmail,
                                   EditLevel::rewrite);
    });
    EXPECT_EQ(failure(versionTwo), "BetaError.beta_unavailable");
}

TEST_F(ZubTransportTest, InstructionsAreCheckedBeforeSendingAndTheirRepliesStrictly) {
    server.setHandler([](const LoopbackHttpServer::Request& request) {
        if (request.path != "/v2/instruction") {
            return Response::text(200, "");
        }
        const QString instruction =
            QJsonDocument::fromJson(request.body).object().value("instruction").toString();
        if (instruction == "broken") {
            return Response::text(200,
                                  R"({"version":1,"route":"tone","result":{"kind":"answer","answer":"x"}})");
        }
        if (instruction == "not json") {
            return Response::text(200, "nope");
        }
        return Response::text(200, R"({"version":1,"route":"tone","result":{"kind":"edit","text":"Done."}})");
    });
    const auto respond = [this](const QString& instruction, const QString& text) {
        return spawn(
            [this, instruction, text] { return instructions->respond(instruction, text, ContextSignals{}); });
    };
    // An instruction of white space alone, one of 2001 characters and a text of 24001 are refused
    // before any request; further down, 2000 characters with an empty text pass.
    EXPECT_EQ(failure(respond(" \n ", "t")), "BetaError.invalid_input");
    EXPECT_EQ(failure(respond(QString(2001, 'i'), "t")), "BetaError.invalid_input");
    EXPECT_EQ(failure(respond("shorter", QString(24001, 't'))), "BetaError.invalid_input");
    EXPECT_EQ(server.requestCount(), 0);
    // 20480 letters are a shorter text than the one refused above, but with the JSON around them
    // the body exceeds 20480 bytes, so the cap in send() applies.
    EXPECT_EQ(failure(respond("shorter", QString(20480, 't'))), "BetaError.invalid_input") << "the body cap";
    EXPECT_EQ(outcome(respond(QString(2000, 'i'), QString())),
              (std::variant<InstructionResult, QString>(InstructionResult::edit("Done."))));
    // An answer result under route tone is refused where an edit result passes, and a body that is
    // no JSON gives the same error. Classification differs there: its malformed reply surfaces as
    // ZubDecodingError.
    EXPECT_EQ(failure(respond("broken", "t")), "BetaError.beta_unavailable");
    EXPECT_EQ(failure(respond("not json", "t")), "BetaError.beta_unavailable");
}

// Follows one edit through both endpoints: the decision reply leads to a formal e-mail and a
// rewrite, and the engine then requests the edit with exactly these two values, which the checks
// at the end read from the second request.
TEST_F(ZubTransportTest, TheEngineRunsOverTheService) {
    // Encoded with the client's own type, so the canned reply keeps to the form that decoding
    // expects.
    const QJsonObject answers =
        QJsonDocument::fromJson(ZubReply::Answers{1, test::confidentAnswers()}.encode()).object();
    server.setHandler([answers](const LoopbackHttpServer::Request& request) {
        if (request.path == "/v2/decision") {
            return Response::text(200, json(answers));
        }
        if (request.path == "/v2/automatic-edit") {
            return Response::text(
                200, json({{"version", 1}, {"text", "Thanks, see you soon."}, {"voice", voice(3.2)}}));
        }
        return Response::text(200, "");
    });
    TemporaryDefaults defaults;
    AppEditCeilings ceilings(defaults.defaults(), clock);
    FakeSpellChecker checker;
    FakeLanguageRecognizer recognizer;
    const auto engine = std::make_shared<AutomaticEditEngine>(
        decisions, ceilings, clock, SpellCheckPass::Services{checker, recognizer, {QStringLiteral("en_US")}});
    ContextSignals fieldSignals;
    fieldSignals.bundleID = QStringLiteral("com.apple.mail");
    const auto candidate = test::runUntilFinished(spawn(
        [engine, fieldSignals] { return engine->candidate("thanks see you soon", fieldSignals, false); }));
    EXPECT_EQ(candidate.decision, (AutomaticDecision{ContextKind::formalEmail, EditLevel::rewrite,
                                                     AutomaticDecision::Reason::eligible}));
    EXPECT_EQ(candidate.text, QStringLiteral("Thanks, see you soon."));
    const QJsonObject generated =
        QJsonDocument::fromJson(requestsTo("/v2/automatic-edit").front().body).object();
    EXPECT_EQ(generated.value("context"), "formal_email");
    EXPECT_EQ(generated.value("level"), "rewrite");
}

TEST(UnavailableDecisionProvider, FailsEveryCallAtOnce) {
    UnavailableDecisionProvider provider;
    // classify() and generate() return handles of different result types, so the helper is
    // generic. It waits for the handle to finish, which keeps the captured reference to provider
    // valid for the whole call.
    const auto reason = [](auto handle) {
        try {
            (void)test::runUntilFinished(handle);
        } catch (...) {
            return FieldEligibility::Rejection::logReason(std::current_exception());
        }
        return QStringLiteral("succeeded");
    };
    EXPECT_EQ(reason(spawn([&] { return provider.classify("t", {}, std::nullopt); })),
              "BetaError.beta_unavailable");
    EXPECT_EQ(reason(spawn([&] { return provider.suggestions("t", {}, std::nullopt); })),
              "BetaError.beta_unavailable");
    EXPECT_EQ(
        reason(spawn([&] { return provider.generate("t", {}, ContextKind::other, EditLevel::polish); })),
        "BetaError.beta_unavailable");
}

} // namespace
} // namespace tazel
