/*
 * Reads decision-service answers from JSON, writes them back and checks them before use. Reading
 * tests only the JSON types, so an out-of-range number gets through `fromJson` and is refused
 * later by `yesProbability`, `validDistribution` or `validChoice`. The caller supplies the
 * options, since an answer does not say which ones were offered.
 */
#include "TazelKit/Zub/ZubAnswer.h"

#include <algorithm>
#include <cmath>

namespace tazel {

namespace {

bool isProbability(double value) {
    return std::isfinite(value) && value >= 0 && value <= 1;
}

// An optional member: absent and null give an empty slot; a value of another type fails.
template <typename T, typename Read>
bool readOptional(const QJsonObject& object, const char* key, std::optional<T>& slot, Read read) {
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull()) {
        return true;
    }
    // A failed read leaves the slot empty, so the slot itself tells failure from success; absence
    // has already returned above.
    slot = read(value);
    return slot.has_value();
}

std::optional<double> readNumber(const QJsonValue& value) {
    return value.isDouble() ? std::optional<double>(value.toDouble()) : std::nullopt;
}

std::optional<QString> readString(const QJsonValue& value) {
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

std::optional<std::map<QString, double>> readDistribution(const QJsonValue& value) {
    if (!value.isObject()) {
        return std::nullopt;
    }
    std::map<QString, double> distribution;
    const QJsonObject object = value.toObject();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        // One value that is no number fails the whole map, rather than leaving a distribution with
        // an option missing.
        if (!it.value().isDouble()) {
            return std::nullopt;
        }
        distribution.emplace(it.key(), it.value().toDouble());
    }
    return distribution;
}

// A null written for a top-level member reads back as absent, but one inside `probabilities` makes
// `readDistribution` fail the answer.
QJsonValue number(double value) {
    return std::isfinite(value) ? QJsonValue(value) : QJsonValue(QJsonValue::Null);
}

} // namespace

std::optional<double> ZubAnswer::yesProbability() const {
    if (type != QLatin1String("noul") || !noul || !isProbability(*noul)) {
        return std::nullopt;
    }
    return noul;
}

bool ZubAnswer::validDistribution(const Options& options) const {
    // Equal sizes here and membership of every key below together prove that the keys are exactly
    // the options, because map keys are unique.
    if (!confidence || !isProbability(*confidence) || !probabilities ||
        probabilities->size() != options.size()) {
        return false;
    }
    double sum = 0;
    for (const auto& [option, probability] : *probabilities) {
        if (!options.contains(option) || !isProbability(probability)) {
            return false;
        }
        sum += probability;
    }
    // The slack is half a hundredth per option, which fits values rounded to two decimals. Three
    // options allow a sum from 0.985 to 1.015, so 0.33 three times (0.99) passes.
    return std::abs(sum - 1.0) <= static_cast<double>(options.size()) * 0.005 + 1e-9;
}

std::optional<QString> ZubAnswer::validChoice(const Options& options) const {
    if (type != QLatin1String("choice") || !choice || !options.contains(*choice) ||
        !validDistribution(options) || probabilities->empty()) {
        return std::nullopt;
    }
    // `validDistribution` has shown that the keys are exactly the options and the choice is one of
    // them, so `at` cannot throw.
    const double chosen = probabilities->at(*choice);
    const double largest =
        std::max_element(probabilities->begin(), probabilities->end(), [](const auto& a, const auto& b) {
            return a.second < b.second;
        })->second;
    // Ties pass: with 0.4, 0.4 and 0.2 either of the first two is accepted as the choice, while
    // the third gives none.
    if (chosen + 1e-6 < largest) {
        return std::nullopt;
    }
    return choice;
}

std::optional<ZubAnswer> ZubAnswer::fromJson(const QJsonValue& value) {
    if (!value.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = value.toObject();
    const QJsonValue type = object.value(QLatin1String("type"));
    if (!type.isString()) {
        return std::nullopt;
    }
    ZubAnswer answer;
    answer.type = type.toString();
    if (!readOptional(object, "noul", answer.noul, readNumber) ||
        !readOptional(object, "choice", answer.choice, readString) ||
        !readOptional(object, "confidence", answer.confidence, readNumber) ||
        !readOptional(object, "probabilities", answer.probabilities, readDistribution) ||
        !readOptional(object, "score", answer.score, readNumber)) {
        return std::nullopt;
    }
    return answer;
}

QJsonObject ZubAnswer::toJson() const {
    QJsonObject object{{QLatin1String("type"), type}};
    if (noul) {
        object.insert(QLatin1String("noul"), number(*noul));
    }
    if (choice) {
        object.insert(QLatin1String("choice"), *choice);
    }
    if (confidence) {
        object.insert(QLatin1String("confidence"), number(*confidence));
    }
    if (probabilities) {
        QJsonObject distribution;
        for (const auto& [option, probability] : *probabilities) {
            distribution.insert(option, number(probability));
        }
        object.insert(QLatin1String("probabilities"), distribution);
    }
    if (score) {
        object.insert(QLatin1String("score"), number(*score));
    }
    return object;
}

} // namespace tazel
