#pragma once

#include <QString>
#include <QUrl>

namespace tazel {

// The Anthropic connection's configuration for one request. The settings store's static reader
// fills every field from the user defaults.
struct ClaudeConfig {
    QString model;
    int maxTokens = 0;
    QString effort;
    bool thinkingEnabled = false;
    bool useServerSideFallbacks = false;
    bool fastMode = false;
    bool webSearchEnabled = false;
    int maxWebSearches = 0;
    double requestTimeout = 0;         // seconds
    double questionRequestTimeout = 0; // seconds
    int maxRetries = 0;
    QUrl baseURL;

    friend bool operator==(const ClaudeConfig&, const ClaudeConfig&) = default;
};

} // namespace tazel
