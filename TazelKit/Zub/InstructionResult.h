#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace tazel {

// The decision service's reply to an instruction: the field's complete new text (`edit`, exactly
// as sent) or a short answer to show (`answer`: at most 25 words joined by single spaces, with an
// optional action label of at most 80 units without line breaks).
class InstructionResult {
public:
    enum class Kind { edit, answer };

    static InstructionResult edit(QString text) { return InstructionResult(Kind::edit, std::move(text), {}); }
    static InstructionResult answer(QString text, std::optional<QString> action = std::nullopt) {
        return InstructionResult(Kind::answer, std::move(text), std::move(action));
    }

    Kind kind() const { return kind_; }
    const QString& text() const { return text_; }
    // The answer's action label; always none for an edit.
    const std::optional<QString>& action() const { return action_; }

    // Strict decoding of a reply body. Throws `ZubDecodingError` for a body that is no JSON and
    // `InstructionResponseError` for any broken rule.
    static InstructionResult decode(const QByteArray& body);

    static constexpr qsizetype maximumEditLength = 16000;
    static constexpr qsizetype maximumAnswerLength = 4000;
    static constexpr qsizetype maximumAnswerWords = 25;
    static constexpr qsizetype maximumActionLength = 80;

    friend bool operator==(const InstructionResult&, const InstructionResult&) = default;

private:
    InstructionResult(Kind kind, QString text, std::optional<QString> action)
        : kind_(kind)
        , text_(std::move(text))
        , action_(std::move(action)) {}

    Kind kind_;
    QString text_;
    std::optional<QString> action_;
};

} // namespace tazel
