#pragma once

#include "TazelKit/Zub/AutomaticModeSelector.h"
#include "TazelKit/Zub/ZubAnswer.h"

#include <QString>

#include <initializer_list>
#include <map>
#include <ostream>
#include <utility>

namespace tazel {

inline void PrintTo(const AutomaticDecision& decision, std::ostream* out) {
    *out << '(' << decision.context.rawValue().toStdString() << ", "
         << decision.level.rawValue().toStdString() << ", " << decision.reason.rawValue().toStdString()
         << ')';
}

} // namespace tazel

namespace tazel::test {

// Answers of the decision service as the policy tests need them.
inline ZubAnswer noulAnswer(double probability) {
    ZubAnswer answer;
    answer.type = QStringLiteral("noul");
    answer.noul = probability;
    return answer;
}

inline ZubAnswer choiceAnswer(const QString& choice, double confidence,
                              std::initializer_list<std::pair<const QString, double>> probabilities) {
    ZubAnswer answer;
    answer.type = QStringLiteral("choice");
    answer.choice = choice;
    answer.confidence = confidence;
    answer.probabilities = std::map<QString, double>(probabilities);
    return answer;
}

// A "context" choice whose chosen kind takes `chosen` and the seven others share the rest evenly,
// scaled so that the distribution sums to `sum`.
inline ZubAnswer contextAnswer(const QString& choice, double confidence, double chosen = 0.65,
                               double sum = 1.0) {
    ZubAnswer answer = choiceAnswer(choice, confidence, {});
    std::map<QString, double> distribution;
    for (const ContextKind kind : ContextKind::allCases()) {
        const double share = kind.rawValue() == choice ? chosen : (1.0 - chosen) / 7;
        distribution.emplace(kind.rawValue(), share * sum);
    }
    answer.probabilities = distribution;
    return answer;
}

inline ZubAnswer sizeAnswer(const QString& choice, double confidence) {
    std::map<QString, double> distribution{
        {QStringLiteral("typo"), 0.2}, {QStringLiteral("polish"), 0.2}, {QStringLiteral("rewrite"), 0.2}};
    distribution[choice] = 0.6;
    ZubAnswer answer = choiceAnswer(choice, confidence, {});
    answer.probabilities = distribution;
    return answer;
}

// A decision reply that passes every threshold of the defaults: complete, needing an edit, in a
// formal e-mail, a rewrite-sized edit.
inline AutomaticModeSelector::Answers confidentAnswers() {
    return {
        {QStringLiteral("is_complete"), noulAnswer(0.95)},
        {QStringLiteral("needs_edit"), noulAnswer(0.95)},
        {QStringLiteral("context"), contextAnswer(QStringLiteral("formal_email"), 0.9)},
        {QStringLiteral("edit_size"), sizeAnswer(QStringLiteral("rewrite"), 0.9)},
    };
}

} // namespace tazel::test
