#pragma once

#include "TazelKit/Engine/Fix/ActionChoice.h"

#include <QHashFunctions>
#include <QString>

#include <array>
#include <cstddef>
#include <functional>
#include <optional>

namespace tazel {

// How text in an application is treated when the user asks for a fix without naming an action.
// Behaves like an enumeration with string raw values (its identifier and JSON form):
// `WritingMode::code`, `mode.rawValue()`, `WritingMode::fromRawValue("write")`.
class WritingMode {
public:
    enum Value { message, write, prompt, code };

    constexpr WritingMode(Value value) : value_(value) {}
    constexpr operator Value() const { return value_; }

    static constexpr std::array<WritingMode, 4> allCases() { return {message, write, prompt, code}; }

    QString rawValue() const;
    QString id() const { return rawValue(); }
    QString title() const;
    // The name of the symbol image shown beside the mode.
    QString symbolName() const;
    // The action a fix without a named action takes in this mode.
    ActionChoice action() const;

    // Exact, case-sensitive comparison; any other text gives none.
    static std::optional<WritingMode> fromRawValue(const QString& raw);
    // The mode that an old default action choice stands for.
    static WritingMode migrating(const std::optional<ActionChoice>& choice);

private:
    Value value_;
};

inline std::size_t qHash(WritingMode mode, std::size_t seed = 0) noexcept {
    return ::qHash(static_cast<int>(static_cast<WritingMode::Value>(mode)), seed);
}

} // namespace tazel

template <>
struct std::hash<tazel::WritingMode> {
    std::size_t operator()(tazel::WritingMode mode) const noexcept { return tazel::qHash(mode); }
};
