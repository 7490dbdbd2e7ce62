#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <map>
#include <optional>
#include <set>

namespace tazel {

// One answer of the decision service. Three shapes are read: a yes probability (`type` "noul"
// with `noul`), a choice (`type` "choice" with `choice`, `confidence` and `probabilities` over the
// options) and a score (`type` "score" with `score`, `confidence` and `probabilities` over "0" to
// "4"). Everything but `type` may be absent; the readers below check every value they use.
struct ZubAnswer {
    using Options = std::set<QString>;

    QString type;
    std::optional<double> noul;
    std::optional<QString> choice;
    std::optional<double> confidence;
    std::optional<std::map<QString, double>> probabilities;
    std::optional<double> score;

    // `noul` when the type is "noul" and it lies within 0 to 1; otherwise none.
    std::optional<double> yesProbability() const;
    // A confidence within 0 to 1 and a distribution over exactly `options`, each probability
    // within 0 to 1, summing to 1 within `options.size()` × 0.005 (+ 1e-9 for rounding).
    bool validDistribution(const Options& options) const;
    // The choice of a "choice" answer with a valid, non-empty distribution, when it is one of
    // `options` and the most probable of them (within 1e-6); otherwise none.
    std::optional<QString> validChoice(const Options& options) const;

    // A JSON object with "type" (a string); each other member absent or null means absent, and a
    // member of another type fails the answer.
    static std::optional<ZubAnswer> fromJson(const QJsonValue& value);
    // Leaves out absent members. Numbers that JSON cannot hold (not finite) are written as null.
    QJsonObject toJson() const;

    friend bool operator==(const ZubAnswer&, const ZubAnswer&) = default;
};

} // namespace tazel
