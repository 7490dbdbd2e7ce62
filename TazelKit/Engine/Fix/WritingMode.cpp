/*
 * Maps a mode to its title, symbol image and action, and an optional older action choice to a
 * mode. The first three switches have no default label, so a compiler can warn when a new mode
 * lacks a case; the returns after them serve only values outside the enumeration.
 */
#include "TazelKit/Engine/Fix/WritingMode.h"

namespace tazel {

QString WritingMode::title() const {
    switch (value_) {
    case message:
        return QStringLiteral("Message");
    case write:
        return QStringLiteral("Write");
    case prompt:
        return QStringLiteral("Prompt");
    case code:
        return QStringLiteral("Code");
    }
    return {};
}

QString WritingMode::symbolName() const {
    switch (value_) {
    case message:
        return QStringLiteral("bubble.left");
    case write:
        return QStringLiteral("pencil");
    case prompt:
        return QStringLiteral("text.alignleft");
    case code:
        return QStringLiteral("chevron.left.forwardslash.chevron.right");
    }
    return {};
}

ActionChoice WritingMode::action() const {
    switch (value_) {
    case message:
        return ActionChoice::message();
    case write:
        return ActionChoice::clearer();
    case prompt:
        return ActionChoice::enhancePrompt();
    case code:
        return ActionChoice::code();
    }
    return ActionChoice::message();
}

// Not the inverse of `action`: shorter and clearer both become write, and no choice leads to code.
// A missing choice and kinds without a case become message.
WritingMode WritingMode::migrating(const std::optional<ActionChoice>& choice) {
    if (!choice) {
        return message;
    }
    switch (choice->kind()) {
    case ActionChoice::Kind::shorter:
    case ActionChoice::Kind::clearer:
        return write;
    case ActionChoice::Kind::enhancePrompt:
        return prompt;
    default:
        return message;
    }
}

} // namespace tazel
