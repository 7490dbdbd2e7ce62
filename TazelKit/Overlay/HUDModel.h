#pragma once

#include "TazelKit/Support/Published.h"

#include <QString>

#include <optional>

namespace tazel {

// What one HUD shows: nothing, the working indicator, or a message with an optional symbol.
class HUDModel {
public:
    struct State {
        enum class Kind { hidden, working, message };
        Kind kind = Kind::hidden;
        // The message, or the working indicator's accessibility label.
        QString text;
        // A symbol name, for messages only.
        std::optional<QString> symbol;

        static State hidden() { return {}; }
        static State working(QString text) { return {Kind::working, std::move(text), std::nullopt}; }
        static State message(QString text, std::optional<QString> symbol) {
            return {Kind::message, std::move(text), std::move(symbol)};
        }
        bool operator==(const State&) const = default;
    };

    Published<State> state{State::hidden()};
};

} // namespace tazel
