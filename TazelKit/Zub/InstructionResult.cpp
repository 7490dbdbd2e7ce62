/*
 * Turns a reply body into an edit or an answer and throws at the first broken rule. decode checks
 * from the outside in: the JSON, the exact outer members, the version, the route, then the result,
 * whose allowed form depends on the route. Edit text is returned untouched, while an answer is cut
 * to its first words.
 */
#include "TazelKit/Zub/InstructionResult.h"

#include "TazelKit/Support/Unicode.h"
#include "TazelKit/Zub/InstructionKind.h"
#include "TazelKit/Zub/InstructionResponseError.h"
#include "TazelKit/Zub/ZubDecodingError.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QTextBoundaryFinder>

#include <set>

namespace tazel {

namespace {

[[noreturn]] void invalid() {
    throw InstructionResponseError();
}

std::set<QString> memberNames(const QJsonObject& object) {
    const QStringList keys = object.keys();
    return {keys.begin(), keys.end()};
}

bool isBlank(const QString& text) {
    return Unicode::trimmingWhitespaceAndNewlines(text).isEmpty();
}

// The first `limit` pieces of the text split at white-space characters (grapheme clusters whose
// first scalar has the White_Space property), joined by single spaces.
QString firstWords(const QString& text, qsizetype limit) {
    QStringList words;
    QString word;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    // Steps by grapheme cluster, so a character of several units stays whole. With limit 2, "a  b
    // c" adds a at the first space, nothing at the second because word is empty, b at the third,
    // and stops.
    while (words.size() < limit && start < text.size()) {
        qsizetype end = finder.toNextBoundary();
        if (end < 0) {
            end = text.size();
        }
        const QStringView character = QStringView(text).sliced(start, end - start);
        if (Unicode::isBlankCharacter(character)) {
            if (!word.isEmpty()) {
                words.append(word);
                word.clear();
            }
        } else {
            word += character;
        }
        start = end;
    }
    // Without trailing white space the last word is still pending: "yes" is added here. When the
    // limit ended the loop, word is already empty.
    if (!word.isEmpty() && words.size() < limit) {
        words.append(word);
    }
    return words.join(QLatin1Char(' '));
}

} // namespace

InstructionResult InstructionResult::decode(const QByteArray& body) {
    const QJsonDocument json = ZubDecodingError::parsed(body);
    if (!json.isObject()) {
        invalid();
    }
    const QJsonObject reply = json.object();
    if (memberNames(reply) != std::set<QString>{"version", "route", "result"}) {
        invalid();
    }
    const QJsonValue version = reply.value(QLatin1String("version"));
    // JSON numbers are read as doubles, so 1 and 1.0 pass, while "1" is a string and fails.
    if (!version.isDouble() || version.toDouble() != 1) {
        invalid();
    }
    const QJsonValue routeValue = reply.value(QLatin1String("route"));
    const std::optional<InstructionKind> route =
        routeValue.isString() ? InstructionKind::fromRawValue(routeValue.toString()) : std::nullopt;
    if (!route) {
        invalid();
    }
    const QJsonValue resultValue = reply.value(QLatin1String("result"));
    // A value that is no object gives an empty one here, so kind can be read before the check
    // below rejects it.
    const QJsonObject result = resultValue.toObject();
    const QJsonValue kind = result.value(QLatin1String("kind"));
    if (!resultValue.isObject() || !kind.isString()) {
        invalid();
    }

    // A custom route may bring an edit or an answer, question just an answer, the other routes
    // just an edit. An edit for question falls through to the next check and fails there.
    if (kind.toString() == QLatin1String("edit") && *route != InstructionKind::question) {
        const QJsonValue text = result.value(QLatin1String("text"));
        if (memberNames(result) != std::set<QString>{"kind", "text"} || !text.isString() ||
            isBlank(text.toString()) || text.toString().size() > maximumEditLength) {
            invalid();
        }
        return edit(text.toString());
    }

    if (kind.toString() != QLatin1String("answer") ||
        (*route != InstructionKind::question && *route != InstructionKind::custom)) {
        invalid();
    }
    // action may be absent, so names are checked singly instead of against one exact set; a
    // missing answer fails below, as undefined is no string.
    for (const QString& name : memberNames(result)) {
        if (name != QLatin1String("kind") && name != QLatin1String("answer") &&
            name != QLatin1String("action")) {
            invalid();
        }
    }
    const QJsonValue answerValue = result.value(QLatin1String("answer"));
    if (!answerValue.isString() || isBlank(answerValue.toString()) ||
        answerValue.toString().size() > maximumAnswerLength) {
        invalid();
    }
    std::optional<QString> action;
    const QJsonValue actionValue = result.value(QLatin1String("action"));
    if (!actionValue.isUndefined() && !actionValue.isNull()) {
        if (!actionValue.isString() || actionValue.toString().size() > maximumActionLength ||
            Unicode::containsNewline(actionValue.toString())) {
            invalid();
        }
        action = actionValue.toString();
    }
    // The 4000-unit limit applied to the answer as sent. Too many words are no error: 30 are cut
    // to 25.
    return answer(firstWords(answerValue.toString(), maximumAnswerWords), action);
}

} // namespace tazel
