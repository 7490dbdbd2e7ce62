#pragma once

#include <QByteArray>
#include <QJsonObject>

#include <cstdint>
#include <optional>

namespace tazel {

// The thresholds and limits of the decision policy. The program always runs with the defaults;
// nothing stores, receives or edits a configuration. Its JSON form is an object whose keys are
// the field names; reading it needs all sixteen keys (no defaults are filled in).
struct ZubPolicyConfig {
    // Probabilities (0 to 1).
    double complete = 0.85;
    double needsEdit = 0.85;
    double context = 0.75;
    double editSize = 0.7;
    double voice = 0.8;
    double voiceConfidence = 0.75;
    double instructionKind = 0.75;
    // Durations in seconds (above 0).
    double pauseSeconds = 0.9;
    double decisionTimeoutSeconds = 1.5;
    double routingTimeoutSeconds = 0.8;
    double suggestionTimeoutSeconds = 0.4;
    double holdSeconds = 0.3;
    double undoSeconds = 10.0;

    bool restoreCeilings = false;
    // At least 1.
    std::int64_t minimumWords = 1;
    // Above 0; the longest text, in UTF-16 units, that automatic edits look at.
    std::int64_t maximumAutomaticUTF16 = 800;

    // Every probability finite and within 0 to 1, every duration finite and above 0,
    // `minimumWords` at least 1 and `maximumAutomaticUTF16` above 0.
    bool isValid() const;

    // None when a number is not finite (JSON has no form for it).
    std::optional<QJsonObject> toJson() const;
    std::optional<QByteArray> encode() const;
    // None unless every key is present with a value of its type (the integers whole numbers).
    static std::optional<ZubPolicyConfig> fromJson(const QJsonObject& object);
    static std::optional<ZubPolicyConfig> decode(const QByteArray& document);

    friend bool operator==(const ZubPolicyConfig&, const ZubPolicyConfig&) = default;
};

} // namespace tazel
