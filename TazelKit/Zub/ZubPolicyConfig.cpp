/*
 * Checks a policy configuration and converts it to and from JSON by walking tables that pair a
 * JSON key with a member pointer. The same tables drive reading and writing, and the
 * floating-point ones also drive the range checks, so a key is spelled in one place. `encode` and
 * `decode` wrap the object form in bytes. Reading checks types but not ranges, so `isValid` is a
 * separate step for the caller.
 */
#include "TazelKit/Zub/ZubPolicyConfig.h"

#include "TazelKit/Support/Json.h"

#include <QJsonDocument>
#include <QJsonValue>

#include <array>
#include <cmath>
#include <span>

namespace tazel {

namespace {

struct DoubleField {
    const char* key;
    double ZubPolicyConfig::*member;
};

// The table a field stands in decides its check in `isValid`: 0 to 1 here, above 0 in `durations`.
// A floating-point field left out of both would be neither checked, written nor read. A new row
// needs the array's count raised with it.
constexpr std::array<DoubleField, 7> probabilities{{
    {"complete", &ZubPolicyConfig::complete},
    {"needsEdit", &ZubPolicyConfig::needsEdit},
    {"context", &ZubPolicyConfig::context},
    {"editSize", &ZubPolicyConfig::editSize},
    {"voice", &ZubPolicyConfig::voice},
    {"voiceConfidence", &ZubPolicyConfig::voiceConfidence},
    {"instructionKind", &ZubPolicyConfig::instructionKind},
}};

constexpr std::array<DoubleField, 6> durations{{
    {"pauseSeconds", &ZubPolicyConfig::pauseSeconds},
    {"decisionTimeoutSeconds", &ZubPolicyConfig::decisionTimeoutSeconds},
    {"routingTimeoutSeconds", &ZubPolicyConfig::routingTimeoutSeconds},
    {"suggestionTimeoutSeconds", &ZubPolicyConfig::suggestionTimeoutSeconds},
    {"holdSeconds", &ZubPolicyConfig::holdSeconds},
    {"undoSeconds", &ZubPolicyConfig::undoSeconds},
}};

// Integers have a table of their own because the member pointer has another type and reading goes
// through `wholeNumber`.
struct IntegerField {
    const char* key;
    std::int64_t ZubPolicyConfig::*member;
};

constexpr std::array<IntegerField, 2> integers{{
    {"minimumWords", &ZubPolicyConfig::minimumWords},
    {"maximumAutomaticUTF16", &ZubPolicyConfig::maximumAutomaticUTF16},
}};

constexpr const char* restoreCeilingsKey = "restoreCeilings";

// JSON numbers arrive as doubles; an integer field takes only whole numbers that a signed 64-bit
// integer holds.
std::optional<std::int64_t> wholeNumber(const QJsonValue& value) {
    if (!value.isDouble()) {
        return std::nullopt;
    }
    const double number = value.toDouble();
    // The bound lies just under 2^63 (about 9.223e18), so the cast below cannot overflow, which
    // would be undefined. 800.0 passes; 800.5 fails because it truncates to 800.
    if (!std::isfinite(number) || std::trunc(number) != number || number < -9.2e18 || number > 9.2e18) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(number);
}

} // namespace

bool ZubPolicyConfig::isValid() const {
    for (const DoubleField& field : probabilities) {
        const double value = this->*field.member;
        // NaN compares false with both bounds and would pass them, so finiteness needs its own
        // test.
        if (!std::isfinite(value) || value < 0 || value > 1) {
            return false;
        }
    }
    for (const DoubleField& field : durations) {
        const double value = this->*field.member;
        if (!std::isfinite(value) || value <= 0) {
            return false;
        }
    }
    return minimumWords >= 1 && maximumAutomaticUTF16 > 0;
}

std::optional<QJsonObject> ZubPolicyConfig::toJson() const {
    QJsonObject object;
    // The two arrays differ in length and so in type; spans give them one type that a single loop
    // can take.
    for (const auto& fields :
         {std::span<const DoubleField>(probabilities), std::span<const DoubleField>(durations)}) {
        for (const DoubleField& field : fields) {
            const double value = this->*field.member;
            // Ranges are not tested here: a probability of 1.5 is written, and only NaN or an
            // infinity stops the conversion.
            if (!std::isfinite(value)) {
                return std::nullopt;
            }
            object.insert(QLatin1String(field.key), value);
        }
    }
    object.insert(QLatin1String(restoreCeilingsKey), restoreCeilings);
    for (const IntegerField& field : integers) {
        // Where `std::int64_t` is `long`, it is not the same type as `qint64`, and without the
        // cast the conversion to `QJsonValue` would be ambiguous.
        object.insert(QLatin1String(field.key), static_cast<qint64>(this->*field.member));
    }
    return object;
}

std::optional<QByteArray> ZubPolicyConfig::encode() const {
    const std::optional<QJsonObject> object = toJson();
    if (!object) {
        return std::nullopt;
    }
    return QJsonDocument(*object).toJson(QJsonDocument::Compact);
}

// Looks up the known keys only, so additional keys in the object are ignored. The first missing or
// mistyped one ends the reading, and the partly filled configuration is dropped.
std::optional<ZubPolicyConfig> ZubPolicyConfig::fromJson(const QJsonObject& object) {
    ZubPolicyConfig config;
    for (const auto& fields :
         {std::span<const DoubleField>(probabilities), std::span<const DoubleField>(durations)}) {
        for (const DoubleField& field : fields) {
            const QJsonValue value = object.value(QLatin1String(field.key));
            if (!value.isDouble()) {
                return std::nullopt;
            }
            config.*field.member = value.toDouble();
        }
    }
    const QJsonValue restore = object.value(QLatin1String(restoreCeilingsKey));
    if (!restore.isBool()) {
        return std::nullopt;
    }
    config.restoreCeilings = restore.toBool();
    for (const IntegerField& field : integers) {
        const std::optional<std::int64_t> number = wholeNumber(object.value(QLatin1String(field.key)));
        if (!number) {
            return std::nullopt;
        }
        config.*field.member = *number;
    }
    return config;
}

std::optional<ZubPolicyConfig> ZubPolicyConfig::decode(const QByteArray& document) {
    const std::optional<QJsonObject> object = Json::object(document);
    if (!object) {
        return std::nullopt;
    }
    return fromJson(*object);
}

} // namespace tazel
