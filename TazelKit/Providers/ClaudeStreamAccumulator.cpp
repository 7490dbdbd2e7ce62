/*
 * Folds the events of one stream into a single result holding text, model, token counts and the
 * way it ended. `consume` parses an event's JSON, picks a branch by its type and updates
 * `result_`. Events must arrive in stream order, because a block's start records its type in
 * `blockTypes_` and later deltas look it up there by index. Missing or mistyped members are passed
 * over and unknown event types change nothing, while undecodable data and an "error" event throw.
 */
#include "TazelKit/Providers/ClaudeStreamAccumulator.h"

#include "TazelKit/Engine/Fix/ProviderError.h"
#include "TazelKit/Support/Characters.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>

namespace tazel {

namespace {

// The number of characters of undecodable data quoted in the error.
constexpr qsizetype quotedDataLength = 200;

// An absent member reads as an undefined value, which is no string, so absent and mistyped both
// give none.
std::optional<QString> stringMember(const QJsonObject& object, QLatin1StringView name) {
    const QJsonValue value = object.value(name);
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

std::optional<QJsonObject> objectMember(const QJsonObject& object, QLatin1StringView name) {
    const QJsonValue value = object.value(name);
    return value.isObject() ? std::optional<QJsonObject>(value.toObject()) : std::nullopt;
}

// A JSON number with a whole value that fits 64 bits; a number with a fraction is no integer.
std::optional<qint64> integerMember(const QJsonObject& object, QLatin1StringView name) {
    const QJsonValue value = object.value(name);
    if (!value.isDouble()) {
        return std::nullopt;
    }
    // `toInteger` returns its default when the value is no whole 64-bit number, so two different
    // defaults expose that case: 2.5 gives 0 and then 1 and is rejected, while 7 gives 7 twice and
    // a true 0 gives 0 twice.
    const qint64 first = value.toInteger(0);
    if (first != value.toInteger(1)) {
        return std::nullopt;
    }
    return first;
}

} // namespace

void ClaudeStreamAccumulator::consume(const SSEEvent& event) {
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(event.data.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        throw ProviderError::malformedStream(QStringLiteral("non-JSON event: ") +
                                             Characters::prefix(event.data, quotedDataLength));
    }
    const QJsonObject object = document.object();
    // The type inside the JSON wins over the SSE event name. With neither, the kind is empty and
    // matches no branch.
    const QString kind =
        stringMember(object, QLatin1StringView("type")).value_or(event.event.value_or(QString()));

    if (kind == u"message_start") {
        const std::optional<QJsonObject> message = objectMember(object, QLatin1StringView("message"));
        if (!message) {
            return;
        }
        result_.model = stringMember(*message, QLatin1StringView("model"));
        if (const std::optional<QJsonObject> usage = objectMember(*message, QLatin1StringView("usage"))) {
            // A first figure, which a later "message_delta" may replace.
            result_.inputTokens = integerMember(*usage, QLatin1StringView("input_tokens")).value_or(0);
        }
    } else if (kind == u"content_block_start") {
        const std::optional<qint64> index = integerMember(object, QLatin1StringView("index"));
        const std::optional<QJsonObject> block = objectMember(object, QLatin1StringView("content_block"));
        if (!index || !block) {
            return;
        }
        const QString type =
            stringMember(*block, QLatin1StringView("type")).value_or(QStringLiteral("unknown"));
        // Recorded even for types not handled here, so that their deltas are recognised and kept
        // out of the answer.
        blockTypes_[*index] = type;
        if (type == u"fallback") {
            result_.fallbackUsed = true;
        }
        if (type == u"server_tool_use") {
            // A running tally that the count in "message_delta" replaces if the service sends one.
            // With the blocks "Let me check", a search, then "It is 5", the result is "It is 5".
            result_.webSearches += 1;
            result_.text.clear(); // only the text written after the last search is the answer
        }
        if (type == u"text") {
            if (const std::optional<QString> text = stringMember(*block, QLatin1StringView("text"))) {
                // A text block may open with some text already in it; its deltas are added after
                // that.
                result_.text += *text;
            }
        }
    } else if (kind == u"content_block_delta") {
        const std::optional<qint64> index = integerMember(object, QLatin1StringView("index"));
        const std::optional<QJsonObject> delta = objectMember(object, QLatin1StringView("delta"));
        // Deltas of other types carry no answer text. An absent type also differs from
        // "text_delta" and ends here.
        if (!index || !delta || stringMember(*delta, QLatin1StringView("type")) != u"text_delta") {
            return;
        }
        const std::optional<QString> text = stringMember(*delta, QLatin1StringView("text"));
        if (!text) {
            return;
        }
        const auto recorded = blockTypes_.find(*index);
        // A delta whose block was never announced is taken as text; one for a block recorded as
        // another type is dropped.
        if (recorded == blockTypes_.end() || recorded->second == u"text") {
            result_.text += *text;
        }
    } else if (kind == u"message_delta") {
        // The usage figures replace the earlier ones and are not added up: output counts of 15 and
        // then 40 leave 40. A figure that is absent leaves the former value in place.
        if (const std::optional<QJsonObject> usage = objectMember(object, QLatin1StringView("usage"))) {
            if (const std::optional<qint64> output =
                    integerMember(*usage, QLatin1StringView("output_tokens"))) {
                result_.outputTokens = *output;
            }
            if (const std::optional<qint64> input =
                    integerMember(*usage, QLatin1StringView("input_tokens"))) {
                result_.inputTokens = *input;
            }
            if (const std::optional<QJsonObject> toolUse =
                    objectMember(*usage, QLatin1StringView("server_tool_use"))) {
                if (const std::optional<qint64> searches =
                        integerMember(*toolUse, QLatin1StringView("web_search_requests"))) {
                    result_.webSearches = *searches;
                }
            }
        }
        if (const std::optional<QJsonObject> delta = objectMember(object, QLatin1StringView("delta"))) {
            // A null stop reason is no string, so it does not erase one received before.
            if (const std::optional<QString> stopReason =
                    stringMember(*delta, QLatin1StringView("stop_reason"))) {
                result_.stopReason = stopReason;
            }
            if (const std::optional<QJsonObject> details =
                    objectMember(*delta, QLatin1StringView("stop_details"))) {
                result_.refusalCategory = stringMember(*details, QLatin1StringView("category"));
            }
        }
    } else if (kind == u"message_stop") {
        // Only sets the flag; the caller sees it and stops reading.
        result_.finished = true;
    } else if (kind == u"error") {
        const std::optional<QJsonObject> error = objectMember(object, QLatin1StringView("error"));
        // The service can report a failure inside a stream that began with a successful status, so
        // there is no HTTP status to pass on and 0 stands in its place.
        throw ProviderError::http(0, error ? stringMember(*error, QLatin1StringView("type")) : std::nullopt,
                                  error ? stringMember(*error, QLatin1StringView("message")) : std::nullopt);
    }
}

} // namespace tazel
