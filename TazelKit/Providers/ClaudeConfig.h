#pragma once

#include <QList>
#include <QString>
#include <QUrl>
#include <QtGlobal>

#include <optional>

namespace tazel {

struct FixContext;

// The thinking member of a request body: "adaptive" or "disabled".
struct ClaudeThinking {
    QString type;

    friend bool operator==(const ClaudeThinking&, const ClaudeThinking&) = default;
};

// The Anthropic connection's configuration for one request, with the rules that say which
// features a model accepts and the "anthropic-beta" header that follows from them. The settings
// store's static reader fills every field from the user defaults at each request. Model
// identifiers are compared exactly and case-sensitively.
struct ClaudeConfig {
    struct ModelOption {
        QString id;
        QString title;

        friend bool operator==(const ModelOption&, const ModelOption&) = default;
    };

    QString model;
    qint64 maxTokens = 0;
    QString effort;
    bool thinkingEnabled = false;
    bool useServerSideFallbacks = false;
    bool fastMode = false;
    bool webSearchEnabled = false;
    qint64 maxWebSearches = 0;
    double requestTimeout = 0;         // seconds
    double questionRequestTimeout = 0; // seconds
    qint64 maxRetries = 0;
    QUrl baseURL;

    // The selectable models, in picker order.
    static const QList<ModelOption>& models();
    static QString defaultModel();       // "claude-haiku-5-5"
    static QString fallbackBetaHeader(); // "server-side-fallback-2026-07-01"
    static QString fastModeBetaHeader(); // "fast-mode-2026-02-01"
    static QString webSearchToolType();  // "web_search_20250305"

    // Model rules.
    bool supportsEffort() const;
    bool supportsFastMode() const;
    bool supportsFallbacks() const;
    bool supportsExplicitThinkingDisable() const;
    bool effectiveFastMode() const { return fastMode && supportsFastMode(); }
    bool effectiveFallbacks() const { return useServerSideFallbacks && supportsFallbacks(); }
    // "adaptive" or "disabled" where the model takes an explicit setting; none otherwise.
    std::optional<ClaudeThinking> thinkingParameter() const;
    // The fallback value, then the fast-mode value, joined by ","; none when neither applies.
    std::optional<QString> betaHeader() const;
    // Whether a request offers the web-search tool: only questions, and only when enabled.
    bool usesWebSearch(const FixContext& context) const;

    friend bool operator==(const ClaudeConfig&, const ClaudeConfig&) = default;

private:
    bool isLegacyThinking() const;
};

} // namespace tazel
