#pragma once

#include "TazelKit/Providers/ClaudeConfig.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace tazel {

struct FixContext;

// The JSON body of one streamed Messages request, built from the field's text, the request's
// context and a configuration. An absent optional member is left out of the JSON, never null.
struct ClaudeRequestBody {
    struct TextBlock {
        QString type;
        QString text;
        friend bool operator==(const TextBlock&, const TextBlock&) = default;
    };
    struct Message {
        QString role;
        QList<TextBlock> content;
        friend bool operator==(const Message&, const Message&) = default;
    };
    struct OutputConfig {
        QString effort;
        friend bool operator==(const OutputConfig&, const OutputConfig&) = default;
    };
    using Thinking = ClaudeThinking;
    struct Tool {
        QString type;
        QString name;
        std::optional<qint64> maxUses;

        // The server-side web-search tool.
        static Tool webSearch(qint64 maxUses);
        friend bool operator==(const Tool&, const Tool&) = default;
    };

    QString model;
    qint64 maxTokens = 0;
    bool stream = true;
    std::optional<OutputConfig> outputConfig; // models that take an effort
    std::optional<Thinking> thinking;         // models that take an explicit thinking setting
    QString system;
    QList<Message> messages;
    std::optional<QString> fallbacks; // server-side fallbacks in effect: "default"
    std::optional<QString> speed;     // fast mode in effect: "fast"
    std::optional<QList<Tool>> tools; // web search in use

    // The body of a fix, rewrite or question: the system prompt for the context and one user
    // message holding the field's text in its element.
    static ClaudeRequestBody fix(const QString& text, const FixContext& context, const ClaudeConfig& config);

    QJsonObject toJsonObject() const;
    // Compact JSON; every object's members appear sorted by name.
    QByteArray encoded() const;

    friend bool operator==(const ClaudeRequestBody&, const ClaudeRequestBody&) = default;
};

} // namespace tazel
