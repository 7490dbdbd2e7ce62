#include "TazelKit/Engine/Fix/FixContext.h"
#include "TazelKit/Engine/Fix/Prompt.h"
#include "TazelKit/Providers/ClaudeConfig.h"
#include "TazelKit/Providers/ClaudeRequestBody.h"
#include "TazelKit/Settings/SettingsStore.h"
#include "tests/Common/TemporaryDefaults.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace tazel {
namespace {

// The configuration the settings give when nothing is stored: thinking off, fallbacks, fast mode
// and web search on.
ClaudeConfig defaultConfig(QString model) {
    static test::TemporaryDefaults nothingStored;
    ClaudeConfig config = SettingsStore::storedClaudeConfig(nothingStored.defaults());
    config.model = std::move(model);
    return config;
}

FixContext context(bool isQuestion) {
    return FixContext{
        .appBundleID = QStringLiteral("com.example.mail"),
        .localeIdentifier = QStringLiteral("en_US"),
        .allowsInlineActions = true,
        .isQuestion = isQuestion,
    };
}

QJsonObject encodedObject(const ClaudeRequestBody& body) {
    return QJsonDocument::fromJson(body.encoded()).object();
}

struct ModelCase {
    const char* model;
    bool thinkingEnabled;
    bool fastMode;
    bool fallbacks;
    // Expected; empty texts mean the member or header is absent.
    const char* effort;
    const char* thinking;
    const char* fallbacksMember;
    const char* speed;
    const char* betaHeader;
};

class ModelRules : public ::testing::TestWithParam<ModelCase> {};

TEST_P(ModelRules, DecideMembersAndBetaHeader) {
    const ModelCase& c = GetParam();
    ClaudeConfig config = defaultConfig(QString::fromUtf8(c.model));
    config.thinkingEnabled = c.thinkingEnabled;
    config.fastMode = c.fastMode;
    config.useServerSideFallbacks = c.fallbacks;
    const QJsonObject body = encodedObject(ClaudeRequestBody::fix(u"helo"_qs, context(false), config));

    const auto member = [&](const char* name, const char* inner) -> QString {
        const QJsonValue value = body.value(QLatin1StringView(name));
        if (value.isUndefined()) {
            return {};
        }
        return inner ? value.toObject().value(QLatin1StringView(inner)).toString() : value.toString();
    };
    EXPECT_EQ(member("output_config", "effort"), QString::fromUtf8(c.effort));
    EXPECT_EQ(member("thinking", "type"), QString::fromUtf8(c.thinking));
    EXPECT_EQ(member("fallbacks", nullptr), QString::fromUtf8(c.fallbacksMember));
    EXPECT_EQ(member("speed", nullptr), QString::fromUtf8(c.speed));
    EXPECT_EQ(config.betaHeader().value_or(QString()), QString::fromUtf8(c.betaHeader));
    EXPECT_EQ(config.betaHeader().has_value(), *c.betaHeader != '\0');
    EXPECT_FALSE(body.contains(u"tools"_qs));
}

const char* const both = "server-side-fallback-2026-07-01,fast-mode-2026-02-01";

INSTANTIATE_TEST_SUITE_P(
    Cases, ModelRules,
    ::testing::Values(
        ModelCase{"claude-haiku-5-5", true, true, true, "low", "", "", "", ""},
        ModelCase{"claude-haiku-4-5", true, true, true, "", "", "", "", ""},
        ModelCase{"claude-sonnet-4-5-20250929", true, true, true, "", "", "", "", ""},
        ModelCase{"claude-3-7-sonnet", false, true, true, "", "", "", "", ""},
        ModelCase{"claude-sonnet-5", false, true, true, "low", "disabled", "", "", ""},
        ModelCase{"claude-sonnet-5", true, true, true, "low", "adaptive", "", "", ""},
        ModelCase{"claude-opus-5", false, true, true, "low", "disabled", "default", "fast", both},
        ModelCase{"claude-opus-5", true, false, true, "low", "adaptive", "default", "",
                  "server-side-fallback-2026-07-01"},
        ModelCase{"claude-opus-5", false, true, false, "low", "disabled", "", "fast", "fast-mode-2026-02-01"},
        ModelCase{"claude-opus-5", false, false, false, "low", "disabled", "", "", ""},
        ModelCase{"claude-opus-4-8", false, true, true, "low", "disabled", "", "fast",
                  "fast-mode-2026-02-01"},
        ModelCase{"claude-fable-1", true, true, true, "low", "", "default", "",
                  "server-side-fallback-2026-07-01"},
        ModelCase{"claude-mythos-2", false, true, true, "low", "", "default", "",
                  "server-side-fallback-2026-07-01"},
        // Both features need the exact identifier; a dated variant gets neither.
        ModelCase{"claude-opus-5-20260101", false, true, true, "low", "disabled", "", "", ""},
        // Case-sensitive: another case matches no rule and counts as a current model.
        ModelCase{"Claude-Haiku-4-5", false, true, true, "low", "disabled", "", "", ""}));

TEST(ClaudeRequestBody, WireFormHasSortedMembersAndNoNulls) {
    ClaudeConfig config = defaultConfig(u"claude-haiku-5-5"_qs);
    config.effort = QString(); // an empty effort is still sent for a current model
    const FixContext request = context(false);
    const ClaudeRequestBody body = ClaudeRequestBody::fix(u"Helo wrld"_qs, request, config);
    const QString expected =
        uR"({"max_tokens":4096,"messages":[{"content":[{"text":%1,"type":"text"}],"role":"user"}],)"
        uR"("model":"claude-haiku-5-5","output_config":{"effort":""},"stream":true,"system":%2})"_qs;
    const auto quoted = [](const QString& text) {
        return QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact))
            .mid(1)
            .chopped(1);
    };
    EXPECT_EQ(QString::fromUtf8(body.encoded()),
              expected.arg(quoted(Prompt::userMessage(u"Helo wrld"_qs, request)),
                           quoted(Prompt::system(request, false))));
}

TEST(ClaudeRequestBody, QuestionsOfferWebSearchOnlyWhenEnabled) {
    struct Case {
        bool isQuestion;
        bool webSearchEnabled;
        qint64 maxWebSearches;
        bool tools;
    };
    for (const Case c : {Case{true, true, 3, true}, Case{true, true, 0, true}, Case{true, false, 3, false},
                         Case{false, true, 3, false}}) {
        for (const ClaudeConfig::ModelOption& option : ClaudeConfig::models()) {
            ClaudeConfig config = defaultConfig(option.id);
            config.webSearchEnabled = c.webSearchEnabled;
            config.maxWebSearches = c.maxWebSearches;
            const FixContext request = context(c.isQuestion);
            const ClaudeRequestBody body = ClaudeRequestBody::fix(u"Who won?"_qs, request, config);
            EXPECT_EQ(body.system, Prompt::system(request, c.tools));
            const QJsonObject json = encodedObject(body);
            if (!c.tools) {
                EXPECT_FALSE(json.contains(u"tools"_qs)) << option.id.toStdString();
                continue;
            }
            EXPECT_EQ(json.value(u"tools"_qs).toArray(),
                      (QJsonArray{QJsonObject{{u"type"_qs, u"web_search_20250305"_qs},
                                              {u"name"_qs, u"web_search"_qs},
                                              {u"max_uses"_qs, c.maxWebSearches}}}))
                << option.id.toStdString();
        }
    }
    ClaudeConfig config = defaultConfig(u"claude-haiku-5-5"_qs);
    config.webSearchEnabled = false;
    EXPECT_EQ(Prompt::system(context(true), false), Prompt::questionSystem());
    EXPECT_EQ(ClaudeRequestBody::fix(u"Who won?"_qs, context(true), config).system, Prompt::questionSystem());
}

TEST(ClaudeConfig, ModelTable) {
    ASSERT_EQ(ClaudeConfig::models().size(), 4);
    EXPECT_EQ(ClaudeConfig::models().front(),
              (ClaudeConfig::ModelOption{u"claude-haiku-5-5"_qs, u"Claude Haiku 5.5 (fastest)"_qs}));
    EXPECT_EQ(ClaudeConfig::models().back(),
              (ClaudeConfig::ModelOption{u"claude-opus-5"_qs, u"Claude Opus 5 (best quality)"_qs}));
    EXPECT_EQ(ClaudeConfig::defaultModel(), u"claude-haiku-5-5"_qs);
}

} // namespace
} // namespace tazel
