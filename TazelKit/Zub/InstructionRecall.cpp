/*
 * Keeps the history of sent instructions in memory and saves it to the user defaults as JSON. The
 * constructor decodes and cleans what is stored, so the record starts within its limits; remember
 * keeps it there and saves the whole record after each accepted instruction. Decoding checks only
 * the shape, while cleaning applies the limits and drops entries one by one.
 */
#include "TazelKit/Zub/InstructionRecall.h"

#include "Platform/UserDefaults.h"
#include "TazelKit/Support/Json.h"
#include "TazelKit/Support/Unicode.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace tazel {

namespace {

const QString recentKey = QStringLiteral("recent");
const QString lastKey = QStringLiteral("last");

bool isUsable(const QString& instruction) {
    return !Unicode::trimmingWhitespaceAndNewlines(instruction).isEmpty() &&
           instruction.size() <= InstructionRecall::maximumLength;
}

} // namespace

InstructionRecall::Record InstructionRecall::Record::cleaned() const {
    Record kept;
    for (const QString& instruction : recent) {
        // Counts kept entries, not read ones: an unusable entry among the first 20 takes no place,
        // so the 21st can still move in.
        if (kept.recent.size() == maximumEntries) {
            break;
        }
        if (isUsable(instruction)) {
            kept.recent.append(instruction);
        }
    }
    for (const auto& [context, instruction] : last) {
        // An unknown context or an unusable instruction loses just its own entry.
        if (ContextKind::fromRawValue(context) && isUsable(instruction)) {
            kept.last.emplace(context, instruction);
        }
    }
    return kept;
}

QByteArray InstructionRecall::Record::encode() const {
    QJsonObject lastObject;
    for (const auto& [context, instruction] : last) {
        lastObject.insert(context, instruction);
    }
    const QJsonObject object{{recentKey, QJsonArray::fromStringList(recent)}, {lastKey, lastObject}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// All or nothing: one entry that is not a string rejects the document, and the constructor then
// starts with an empty record.
std::optional<InstructionRecall::Record> InstructionRecall::Record::decode(const QByteArray& document) {
    const std::optional<QJsonObject> json = Json::object(document);
    if (!json) {
        return std::nullopt;
    }
    const QJsonObject& object = *json;
    const QJsonValue recentValue = object.value(recentKey);
    const QJsonValue lastValue = object.value(lastKey);
    if (!recentValue.isArray() || !lastValue.isObject()) {
        return std::nullopt;
    }
    Record record;
    for (const QJsonValue& entry : recentValue.toArray()) {
        if (!entry.isString()) {
            return std::nullopt;
        }
        record.recent.append(entry.toString());
    }
    const QJsonObject lastObject = lastValue.toObject();
    for (auto it = lastObject.constBegin(); it != lastObject.constEnd(); ++it) {
        if (!it.value().isString()) {
            return std::nullopt;
        }
        record.last.insert_or_assign(it.key(), it.value().toString());
    }
    return record;
}

InstructionRecall::InstructionRecall(UserDefaults& defaults) : defaults_(defaults) {
    if (const std::optional<QByteArray> data = defaults_.dataForKey(key)) {
        record_ = Record::decode(*data).value_or(Record()).cleaned();
    }
}

void InstructionRecall::remember(const QString& instruction, ContextKind context) {
    const QString trimmed = Unicode::trimmingWhitespaceAndNewlines(instruction);
    if (trimmed.isEmpty() || trimmed.size() > maximumLength) {
        return;
    }
    // Removing before prepending keeps the entry unique: with [a, b, c], remembering c gives [c,
    // a, b].
    record_.recent.removeAll(trimmed);
    record_.recent.prepend(trimmed);
    while (record_.recent.size() > maximumEntries) {
        record_.recent.removeLast();
    }
    // This entry does not depend on the history: a context keeps its instruction after newer ones
    // have pushed it out of recent.
    record_.last.insert_or_assign(context.rawValue(), trimmed);
    defaults_.set(key, PlistValue(record_.encode()));
}

} // namespace tazel
