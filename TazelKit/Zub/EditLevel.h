#pragma once

#include <QHashFunctions>
#include <QString>

#include <array>
#include <cstddef>
#include <functional>
#include <optional>

namespace tazel {

// How far an automatic edit may go, from none at all to a full rewrite. Behaves like an
// enumeration with string raw values (its wire and JSON form); levels compare by rank, so
// `EditLevel::typo < EditLevel::polish` and `std::min(a, b)` is the lower of two levels.
class EditLevel {
public:
    enum Value { skip, typo, polish, rewrite };

    constexpr EditLevel(Value value) : value_(value) {}
    constexpr operator Value() const { return value_; }

    static constexpr std::array<EditLevel, 4> allCases() { return {skip, typo, polish, rewrite}; }

    // The position in `allCases`: skip 0, typo 1, polish 2, rewrite 3.
    constexpr int rank() const { return static_cast<int>(value_); }
    // One rank lower; skip stays skip.
    constexpr EditLevel reduced() const { return value_ == skip ? skip : static_cast<Value>(value_ - 1); }

    QString rawValue() const;
    // Exactly one of "skip", "typo", "polish", "rewrite"; any other text gives none.
    static std::optional<EditLevel> fromRawValue(const QString& raw);

private:
    Value value_;
};

inline std::size_t qHash(EditLevel level, std::size_t seed = 0) noexcept {
    return ::qHash(level.rank(), seed);
}

} // namespace tazel

template <>
struct std::hash<tazel::EditLevel> {
    std::size_t operator()(tazel::EditLevel level) const noexcept { return tazel::qHash(level); }
};
