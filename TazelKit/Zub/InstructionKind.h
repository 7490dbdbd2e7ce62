#pragma once

#include <QString>

#include <array>
#include <optional>

namespace tazel {

// The kind of an instruction typed into the instruction panel, as the decision service names the
// route it took. Behaves like an enumeration with string raw values ("fix_only", ...).
class InstructionKind {
public:
    enum Value { tone, length, format, translate, fixOnly, reply, question, custom };

    constexpr InstructionKind(Value value) : value_(value) {}
    constexpr operator Value() const { return value_; }

    static constexpr std::array<InstructionKind, 8> allCases() {
        return {tone, length, format, translate, fixOnly, reply, question, custom};
    }

    QString rawValue() const;
    // Exact, case-sensitive comparison; any other text gives none.
    static std::optional<InstructionKind> fromRawValue(const QString& raw);

private:
    Value value_;
};

} // namespace tazel
