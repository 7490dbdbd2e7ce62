#pragma once

#include "TazelKit/Engine/LocalTools/InlineAction.h"
#include "TazelKit/Support/Error.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace tazel {

// What a gesture, a menu command or an action-bar pick asks the system to do with the focused
// field. Only `translate` carries a payload (the target language, as picked). Build one with the
// static factory of its case; choices are compared for equality only.
class ActionChoice {
public:
    enum class Kind { message, code, fix, shorter, clearer, enhancePrompt, translate, ask, list, undo };

    // A stored document that is not the JSON form of a choice.
    class DecodingError : public Error {
    public:
        explicit DecodingError(QString description) : description_(std::move(description)) {}
        QString errorDescription() const override { return description_; }

    private:
        QString description_;
    };

    static ActionChoice message() { return ActionChoice(Kind::message); }
    static ActionChoice code() { return ActionChoice(Kind::code); }
    static ActionChoice fix() { return ActionChoice(Kind::fix); }
    static ActionChoice shorter() { return ActionChoice(Kind::shorter); }
    static ActionChoice clearer() { return ActionChoice(Kind::clearer); }
    static ActionChoice enhancePrompt() { return ActionChoice(Kind::enhancePrompt); }
    static ActionChoice translate(QString language);
    static ActionChoice ask() { return ActionChoice(Kind::ask); }
    static ActionChoice list() { return ActionChoice(Kind::list); }
    static ActionChoice undo() { return ActionChoice(Kind::undo); }

    Kind kind() const { return kind_; }
    // The target language of `translate`; empty for every other case.
    const QString& language() const { return language_; }

    QString title() const;
    // The identifier of the choice in menus and the action bar ("lang:" + language for translate).
    QString menuID() const;

    // The inline action that carries the choice out on a field's text; none for `fix` and `undo`
    // (the caller fixes the text or undoes the last edit itself).
    std::optional<InlineAction> inlineAction(const QString& text) const;

    // The stored JSON form: {"<case>":{}} or {"translate":{"_0":"<language>"}}, compact.
    QByteArray toJson() const;
    // Reads the JSON form; throws DecodingError for anything else.
    static ActionChoice fromJson(const QByteArray& json);
    // The same, with none for a document that does not decode.
    static std::optional<ActionChoice> decodedOrNone(const QByteArray& json) noexcept;

    friend bool operator==(const ActionChoice&, const ActionChoice&) = default;

private:
    explicit ActionChoice(Kind kind) : kind_(kind) {}

    Kind kind_;
    QString language_;
};

} // namespace tazel
