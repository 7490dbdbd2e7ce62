#pragma once

#include "Platform/TextRange.h"
#include "TazelKit/Engine/Fix/RewriteInstruction.h"
#include "TazelKit/Engine/LocalTools/TextTransform.h"

#include <QHashFunctions>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <functional>
#include <optional>

namespace tazel {

// One inline request found in a field's text, and what it asks for:
//   calculate(expression)  date(phrase)  ask(question)  rewrite(instruction, text)
//   transform(transform, text)
// Build one with the static factory of its kind; `text()` is the string payload of every kind
// (expression, phrase, question or text to work on). Equality and hashing cover the kind and all
// payloads, so a value can be part of a request key.
class InlineAction {
public:
    enum class Kind { calculate, date, ask, rewrite, transform };

    // An "@ask" command found in a text: its trimmed question (may be empty) and the UTF-16 range
    // of the command word together with the question that belongs to it.
    struct AskCommand {
        QString question;
        TextRange range;

        // `text` (the one the command was found in) with the command's range replaced by `answer`.
        QString replacing(const QString& text, const QString& answer) const;
        // What `edited` holds in place of the command of `original`, or none when `edited` differs
        // from `original` anywhere outside the command's range.
        std::optional<QString> replacement(const QString& edited, const QString& original) const;

        friend bool operator==(const AskCommand&, const AskCommand&) = default;
    };

    static InlineAction calculate(QString expression) { return {Kind::calculate, std::move(expression)}; }
    static InlineAction date(QString phrase) { return {Kind::date, std::move(phrase)}; }
    static InlineAction ask(QString question) { return {Kind::ask, std::move(question)}; }
    static InlineAction rewrite(RewriteInstruction instruction, QString text);
    static InlineAction transform(TextTransform transform, QString text);

    // The first "@ask" command in `text` (a whole word, preceded by the start or white space and
    // followed by white space or the end), or none.
    static std::optional<AskCommand> askCommand(const QString& text);

    // The 13 command names, longest first: "@translate", "@sentence", "@numbered", "@shorter",
    // "@clearer", "@improve", "@prompt", "@title", "@upper", "@lower", "@date", "@list", "@ask".
    static const QStringList& commandNames();

    // The inline action that a field's text asks for, or none. In order: an "@ask" command
    // anywhere; a command name at the start of the trimmed text (exact case, followed by white
    // space or the end); an everyday calculation; bare arithmetic (digits, ".", "()", and at least
    // one of + - * / % × ÷ −, nothing else but white space). Never fails: a command without its
    // text yields its action with an empty payload, refused later by whoever runs it.
    static std::optional<InlineAction> parse(const QString& text);

    // `result` with the leading and trailing white space (line breaks included) of `text` put
    // back around it.
    static QString preservingWhitespace(const QString& result, const QString& text);

    Kind kind() const { return kind_; }
    const QString& text() const { return text_; }
    // The instruction of a `rewrite`; none for other kinds.
    const std::optional<RewriteInstruction>& rewriteInstruction() const { return instruction_; }
    // The transform of a `transform`; none for other kinds.
    const std::optional<TextTransform>& textTransform() const { return transform_; }

    // Answered on this machine (calculations, dates, transforms) rather than by an AI connection.
    bool isLocal() const;
    // What the HUD shows while the action runs, and once it has completed.
    QString workingMessage() const;
    QString completionMessage() const;

    friend bool operator==(const InlineAction&, const InlineAction&) = default;

private:
    InlineAction(Kind kind, QString text) : kind_(kind), text_(std::move(text)) {}

    Kind kind_;
    QString text_;
    std::optional<RewriteInstruction> instruction_;
    std::optional<TextTransform> transform_;
};

std::size_t qHash(const InlineAction& action, std::size_t seed = 0) noexcept;

} // namespace tazel

template <>
struct std::hash<tazel::InlineAction> {
    std::size_t operator()(const tazel::InlineAction& action) const noexcept { return tazel::qHash(action); }
};
