#pragma once

#include "TazelKit/Zub/EditLevel.h"

#include <QHashFunctions>
#include <QString>

#include <array>
#include <cstddef>
#include <functional>
#include <optional>

namespace tazel {

// The kind of writing a field holds, as the decision service names it, each with the highest
// level an automatic edit may reach in it. Behaves like an enumeration with string raw values
// ("casual_chat", ...), which are also the options of the service's "context" answer.
class ContextKind {
public:
    enum Value { casualChat, workChat, formalEmail, casualEmail, codeOrCommit, search, formField, other };

    constexpr ContextKind(Value value) : value_(value) {}
    constexpr operator Value() const { return value_; }

    static constexpr std::array<ContextKind, 8> allCases() {
        return {casualChat, workChat, formalEmail, casualEmail, codeOrCommit, search, formField, other};
    }

    QString rawValue() const;
    // Exact, case-sensitive comparison; any other text gives none.
    static std::optional<ContextKind> fromRawValue(const QString& raw);

    // casual chat typo, work chat polish, formal e-mail rewrite, casual e-mail polish, code or
    // commit skip, search skip, form field typo, other typo.
    EditLevel ceiling() const;

private:
    Value value_;
};

inline std::size_t qHash(ContextKind kind, std::size_t seed = 0) noexcept {
    return ::qHash(static_cast<int>(static_cast<ContextKind::Value>(kind)), seed);
}

} // namespace tazel

template <>
struct std::hash<tazel::ContextKind> {
    std::size_t operator()(tazel::ContextKind kind) const noexcept { return tazel::qHash(kind); }
};
