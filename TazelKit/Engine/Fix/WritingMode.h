#pragma once

#include "TazelKit/Support/RawValueEnumeration.h"

#include "TazelKit/Engine/Fix/ActionChoice.h"

#include <QString>

#include <array>
#include <cstddef>
#include <functional>
#include <optional>

namespace tazel {

// How text in an application is treated when the user asks for a fix without naming an action.
// Behaves like an enumeration with string raw values (its identifier and JSON form):
// `WritingMode::code`, `mode.rawValue()`, `WritingMode::fromRawValue("write")`.
class WritingMode : public RawValueEnumeration<WritingMode> {
public:
    enum Value { message, write, prompt, code };
    static constexpr std::array<const char*, 4> rawValues{"message", "write", "prompt", "code"};

    constexpr WritingMode(Value value) : value_(value) {}
    constexpr operator Value() const { return value_; }

    QString id() const { return rawValue(); }
    QString title() const;
    // The name of the symbol image shown beside the mode.
    QString symbolName() const;
    // The action a fix without a named action takes in this mode.
    ActionChoice action() const;

    // The mode that an old default action choice stands for.
    static WritingMode migrating(const std::optional<ActionChoice>& choice);

private:
    Value value_;
};

} // namespace tazel
