#pragma once

#include "TazelKit/Support/RawValueEnumeration.h"

#include <QString>

#include <array>
#include <optional>

namespace tazel {

// The kind of an instruction typed into the instruction panel, as the decision service names the
// route it took. Behaves like an enumeration with string raw values ("fix_only", ...).
class InstructionKind : public RawValueEnumeration<InstructionKind> {
public:
    enum Value { tone, length, format, translate, fixOnly, reply, question, custom };
    static constexpr std::array<const char*, 8> rawValues{"tone",     "length", "format",   "translate",
                                                          "fix_only", "reply",  "question", "custom"};

    constexpr InstructionKind(Value value) : value_(value) {}
    constexpr operator Value() const { return value_; }

private:
    Value value_;
};

} // namespace tazel
