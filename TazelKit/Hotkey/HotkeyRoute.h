#pragma once

#include "TazelKit/Engine/Fix/ActionChoice.h"
#include "TazelKit/Engine/LocalTools/InlineAction.h"

#include <QString>

#include <optional>

namespace tazel {

// Where a fix gesture goes for the focused field's text: run an action (or the default behaviour
// when none is carried), or show the action menu. Pure rules, no state.
class HotkeyRoute {
public:
    enum class Kind { run, menu };

    static HotkeyRoute run(std::optional<ActionChoice> action = std::nullopt) {
        return HotkeyRoute(Kind::run, std::move(action));
    }
    static HotkeyRoute menu() { return HotkeyRoute(Kind::menu, std::nullopt); }

    Kind kind() const { return kind_; }
    bool isMenu() const { return kind_ == Kind::menu; }
    // The action a `run` route carries; always none for `menu`.
    const std::optional<ActionChoice>& choice() const { return choice_; }

    // First matching rule: no text runs the default action; a text holding an inline command runs
    // with no action (the command decides); a given default action runs; a text with anything but
    // white space shows the menu; otherwise run with no action.
    static HotkeyRoute resolve(const std::optional<QString>& text,
                               const std::optional<ActionChoice>& defaultAction);

    // The inline action to run on `text`: its own inline command, else the default action's inline
    // action for the text, else none.
    static std::optional<InlineAction> action(const QString& text,
                                              const std::optional<ActionChoice>& defaultAction);

    friend bool operator==(const HotkeyRoute&, const HotkeyRoute&) = default;

private:
    HotkeyRoute(Kind kind, std::optional<ActionChoice> choice) : kind_(kind), choice_(std::move(choice)) {}

    Kind kind_;
    std::optional<ActionChoice> choice_;
};

} // namespace tazel
