/*
 * Decides what a fix gesture does with the focused field's text; in both resolve and action, an
 * inline command in the text wins over the default action.
 */
#include "TazelKit/Hotkey/HotkeyRoute.h"

namespace tazel {

HotkeyRoute HotkeyRoute::resolve(const std::optional<QString>& text,
                                 const std::optional<ActionChoice>& defaultAction) {
    if (!text) {
        return run(defaultAction);
    }
    // The parsed command is not kept in the route; action parses the text again to obtain it.
    if (InlineAction::parse(*text)) {
        return run();
    }
    if (defaultAction) {
        return run(defaultAction);
    }
    if (!text->trimmed().isEmpty()) {
        return menu();
    }
    return run();
}

std::optional<InlineAction> HotkeyRoute::action(const QString& text,
                                                const std::optional<ActionChoice>& defaultAction) {
    if (auto command = InlineAction::parse(text)) {
        return command;
    }
    if (defaultAction) {
        return defaultAction->inlineAction(text);
    }
    return std::nullopt;
}

} // namespace tazel
