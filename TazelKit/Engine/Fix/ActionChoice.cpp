/*
 * Describes one user-picked action and translates it into a menu title, a menu identifier, an
 * inline action and a stored JSON document. The kind selects the result everywhere, and the
 * language matters only for `translate`. `toJson` and `fromJson` share the `caseNames` table and
 * the payload key, so a choice survives being written and read back. Renaming a table entry or the
 * key would make documents stored earlier unreadable.
 */
#include "TazelKit/Engine/Fix/ActionChoice.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <array>
#include <utility>

namespace tazel {

namespace {

// The JSON case names, in declaration order of `ActionChoice::Kind`.
constexpr std::array<std::pair<ActionChoice::Kind, const char*>, 10> caseNames{{
    {ActionChoice::Kind::message, "message"},
    {ActionChoice::Kind::code, "code"},
    {ActionChoice::Kind::fix, "fix"},
    {ActionChoice::Kind::shorter, "shorter"},
    {ActionChoice::Kind::clearer, "clearer"},
    {ActionChoice::Kind::enhancePrompt, "enhancePrompt"},
    {ActionChoice::Kind::translate, "translate"},
    {ActionChoice::Kind::ask, "ask"},
    {ActionChoice::Kind::list, "list"},
    {ActionChoice::Kind::undo, "undo"},
}};

QString caseName(ActionChoice::Kind kind) {
    for (const auto& [candidate, name] : caseNames) {
        if (candidate == kind) {
            return QString::fromLatin1(name);
        }
    }
    return {};
}

const QString payloadKey = QStringLiteral("_0");

} // namespace

ActionChoice ActionChoice::translate(QString language) {
    ActionChoice choice(Kind::translate);
    choice.language_ = std::move(language);
    return choice;
}

// The shown titles are separate from the stored names: `shorter` appears as "Concise" but is
// stored as "shorter". The switch has no default, which lets compilers warn when a new kind lacks
// a title.
QString ActionChoice::title() const {
    switch (kind_) {
    case Kind::message:
        return QStringLiteral("Message");
    case Kind::code:
        return QStringLiteral("Code");
    case Kind::fix:
        return QStringLiteral("Fix");
    case Kind::shorter:
        return QStringLiteral("Concise");
    case Kind::clearer:
        return QStringLiteral("Improve");
    case Kind::enhancePrompt:
        return QStringLiteral("Enhance Prompt");
    case Kind::translate:
        return QStringLiteral("Translate to ") + language_;
    case Kind::ask:
        return QStringLiteral("Ask");
    case Kind::list:
        return QStringLiteral("List");
    case Kind::undo:
        return QStringLiteral("Undo");
    }
    return {};
}

QString ActionChoice::menuID() const {
    switch (kind_) {
    case Kind::shorter:
        return QStringLiteral("concise");
    case Kind::clearer:
        return QStringLiteral("improve");
    case Kind::enhancePrompt:
        return QStringLiteral("prompt");
    case Kind::translate:
        return QStringLiteral("lang:") + language_;
    // The other kinds use their JSON name as menu identifier, so renaming one in `caseNames`
    // changes its identifier as well. A new kind lands here without a compiler warning.
    default:
        return caseName(kind_);
    }
}

// Text is trimmed before it is handed on, but an empty field is not refused here.
std::optional<InlineAction> ActionChoice::inlineAction(const QString& text) const {
    const QString trimmed = text.trimmed();
    switch (kind_) {
    case Kind::message:
        return InlineAction::rewrite(RewriteInstruction::message(), trimmed);
    case Kind::code:
        return InlineAction::rewrite(RewriteInstruction::technical(), trimmed);
    case Kind::shorter:
        return InlineAction::rewrite(RewriteInstruction::shorter(), trimmed);
    case Kind::clearer:
        return InlineAction::rewrite(RewriteInstruction::clearer(), trimmed);
    case Kind::enhancePrompt:
        return InlineAction::rewrite(RewriteInstruction::enhancePrompt(), trimmed);
    case Kind::translate:
        return InlineAction::rewrite(RewriteInstruction::translate(language_), trimmed);
    case Kind::ask:
        // The command is looked for in the untrimmed text. When one is recognized, only its
        // question is asked; otherwise the whole trimmed text is the question.
        if (const auto command = InlineAction::askCommand(text)) {
            return InlineAction::ask(command->question);
        }
        return InlineAction::ask(trimmed);
    case Kind::list:
        return InlineAction::transform(TextTransform::bulleted, trimmed);
    case Kind::fix:
    case Kind::undo:
        return std::nullopt;
    }
    return std::nullopt;
}

// The payload object is written even when empty, because `fromJson` insists on one: `shorter`
// gives {"shorter":{}}, and translating to German gives {"translate":{"_0":"German"}}.
QByteArray ActionChoice::toJson() const {
    QJsonObject payload;
    if (kind_ == Kind::translate) {
        payload.insert(payloadKey, language_);
    }
    QJsonObject document;
    document.insert(caseName(kind_), payload);
    return QJsonDocument(document).toJson(QJsonDocument::Compact);
}

// Checks run from the outside in: valid JSON, an object at the top, exactly one known case, an
// object as its payload and, for `translate`, a language string. Each failure throws, so a
// returned choice is always complete.
ActionChoice ActionChoice::fromJson(const QByteArray& json) {
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        throw DecodingError(QStringLiteral("The given data was not valid JSON."));
    }
    if (!document.isObject()) {
        throw DecodingError(QStringLiteral("Expected to decode a dictionary but found something else."));
    }
    const QJsonObject object = document.object();

    std::optional<Kind> found;
    int count = 0;
    // Only known names are counted. {} gives 0 and {"fix":{},"undo":{}} gives 2, and both are
    // refused, while {"fix":{},"other":1} gives 1 and decodes as `fix`. `found` is used only after
    // the count proved to be 1, so it cannot be empty below.
    for (const auto& [kind, name] : caseNames) {
        if (object.contains(QLatin1String(name))) {
            found = kind;
            ++count;
        }
    }
    if (count != 1) {
        throw DecodingError(QStringLiteral("Invalid number of keys found, expected one."));
    }

    const QJsonValue value = object.value(caseName(*found));
    if (!value.isObject()) {
        throw DecodingError(QStringLiteral("Expected to decode a dictionary for the case ") +
                            caseName(*found) + QStringLiteral(" but found something else."));
    }
    // Whatever the payload of these cases contains is ignored; it only has to be an object.
    if (*found != Kind::translate) {
        return ActionChoice(*found);
    }
    const QJsonValue language = value.toObject().value(payloadKey);
    // An absent key yields an undefined value, which is not a string, so it fails here too. An
    // empty string is accepted.
    if (!language.isString()) {
        throw DecodingError(QStringLiteral("Expected a language string under _0 for the case translate."));
    }
    return translate(language.toString());
}

// Catching everything keeps the `noexcept` promise, since an escaping exception would end the
// program. The reason for the failure is lost; callers that need it use `fromJson`.
std::optional<ActionChoice> ActionChoice::decodedOrNone(const QByteArray& json) noexcept {
    try {
        return fromJson(json);
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace tazel
