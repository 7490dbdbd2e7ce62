/*
 * Turns a fix into the JSON of a Messages request in two steps. `fix` settles which optional
 * members apply by asking the configuration's model rules, and `toJsonObject` then writes what is
 * set. The second step therefore needs no knowledge of models, and a new optional member has to be
 * handled in both. `encoded` gives the bytes that are sent.
 */
#include "TazelKit/Providers/ClaudeRequestBody.h"

#include "TazelKit/Engine/Fix/FixContext.h"
#include "TazelKit/Engine/Fix/Prompt.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace tazel {

ClaudeRequestBody::Tool ClaudeRequestBody::Tool::webSearch(qint64 maxUses) {
    return Tool{ClaudeConfig::webSearchToolType(), QStringLiteral("web_search"), maxUses};
}

ClaudeRequestBody ClaudeRequestBody::fix(const QString& text, const FixContext& context,
                                         const ClaudeConfig& config) {
    // Asked once and used twice, so the system prompt and the offered tool cannot disagree about
    // web search.
    const bool webSearch = config.usesWebSearch(context);
    ClaudeRequestBody body;
    body.model = config.model;
    body.maxTokens = config.maxTokens;
    body.stream = true;
    // For a model that takes no effort the configured value is ignored and the member stays out.
    if (config.supportsEffort()) {
        body.outputConfig = OutputConfig{config.effort};
    }
    body.thinking = config.thinkingParameter();
    body.system = Prompt::system(context, webSearch);
    body.messages = {Message{QStringLiteral("user"),
                             {TextBlock{QStringLiteral("text"), Prompt::userMessage(text, context)}}}};
    // The effective value joins the setting with the model rule, so a setting left on for a model
    // without the feature adds nothing. The same holds for fast mode below.
    if (config.effectiveFallbacks()) {
        body.fallbacks = QStringLiteral("default");
    }
    if (config.effectiveFastMode()) {
        body.speed = QStringLiteral("fast");
    }
    if (webSearch) {
        body.tools = QList<Tool>{Tool::webSearch(config.maxWebSearches)};
    }
    return body;
}

QJsonObject ClaudeRequestBody::toJsonObject() const {
    QJsonArray messageArray;
    for (const Message& message : messages) {
        QJsonArray content;
        for (const TextBlock& block : message.content) {
            content.append(
                QJsonObject{{QStringLiteral("type"), block.type}, {QStringLiteral("text"), block.text}});
        }
        messageArray.append(
            QJsonObject{{QStringLiteral("role"), message.role}, {QStringLiteral("content"), content}});
    }
    // These members are present in every request; the ones inserted below depend on the model and
    // the settings.
    QJsonObject object{
        {QStringLiteral("model"), model},           {QStringLiteral("max_tokens"), maxTokens},
        {QStringLiteral("stream"), stream},         {QStringLiteral("system"), system},
        {QStringLiteral("messages"), messageArray},
    };
    if (outputConfig) {
        object.insert(QStringLiteral("output_config"),
                      QJsonObject{{QStringLiteral("effort"), outputConfig->effort}});
    }
    if (thinking) {
        object.insert(QStringLiteral("thinking"), QJsonObject{{QStringLiteral("type"), thinking->type}});
    }
    if (fallbacks) {
        object.insert(QStringLiteral("fallbacks"), *fallbacks);
    }
    if (speed) {
        object.insert(QStringLiteral("speed"), *speed);
    }
    // An unset list leaves the member out, while a set but empty one would be written as an empty
    // array.
    if (tools) {
        QJsonArray toolArray;
        for (const Tool& tool : *tools) {
            QJsonObject entry{{QStringLiteral("type"), tool.type}, {QStringLiteral("name"), tool.name}};
            // Without a limit the entry carries no "max_uses" member.
            if (tool.maxUses) {
                entry.insert(QStringLiteral("max_uses"), *tool.maxUses);
            }
            toolArray.append(entry);
        }
        object.insert(QStringLiteral("tools"), toolArray);
    }
    return object;
}

QByteArray ClaudeRequestBody::encoded() const {
    // QJsonObject keeps its members sorted by name, so the compact form has every object sorted.
    return QJsonDocument(toJsonObject()).toJson(QJsonDocument::Compact);
}

} // namespace tazel
