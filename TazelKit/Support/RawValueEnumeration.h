#pragma once

#include <QHash>
#include <QLatin1StringView>
#include <QString>

#include <array>
#include <concepts>
#include <cstddef>
#include <functional>
#include <optional>
#include <utility>

namespace tazel {

// The one way to declare an enumeration with string raw values. The type is a small class that
// names its cases in a nested `enum Value` (numbered from 0, in declaration order) and their raw
// values, in the same order, in `rawValues`; this base adds the rest:
//
//     class ProviderChoice : public RawValueEnumeration<ProviderChoice> {
//     public:
//         enum Value { managed, auto_, claude, local };
//         static constexpr std::array<const char*, 4> rawValues{"managed", "auto", "claude", "local"};
//
//         constexpr ProviderChoice(Value value) : value_(value) {}
//         constexpr operator Value() const { return value_; }
//
//     private:
//         Value value_;
//     };
//
// `ProviderChoice::claude`, `switch (choice)`, `choice.rawValue()`, `ProviderChoice::allCases()`,
// `ProviderChoice::fromRawValue("local")`, and hashing for `QHash`, `QSet` and the standard
// containers. A case that is a C++ keyword gets a trailing underscore (`auto_`); its raw value
// stays the word.
template <typename Derived>
class RawValueEnumeration {
public:
    // Every case, in declaration order.
    static constexpr auto allCases() {
        return []<std::size_t... index>(std::index_sequence<index...>) {
            return std::array<Derived, sizeof...(index)>{
                Derived(static_cast<typename Derived::Value>(index))...};
        }
        (std::make_index_sequence<Derived::rawValues.size()>());
    }

    QString rawValue() const { return QString::fromLatin1(Derived::rawValues[index()]); }

    // The case whose raw value is exactly `raw` (case-sensitive); none for any other text.
    static std::optional<Derived> fromRawValue(const QString& raw) {
        for (const Derived& value : allCases()) {
            if (raw == QLatin1StringView(Derived::rawValues[value.index()])) {
                return value;
            }
        }
        return std::nullopt;
    }

    friend std::size_t qHash(Derived value, std::size_t seed = 0) noexcept {
        return ::qHash(value.index(), seed);
    }

private:
    constexpr std::size_t index() const {
        return static_cast<std::size_t>(
            static_cast<typename Derived::Value>(static_cast<const Derived&>(*this)));
    }
};

} // namespace tazel

template <typename E>
requires std::derived_from<E, tazel::RawValueEnumeration<E>>
struct std::hash<E> {
    std::size_t operator()(E value) const noexcept { return qHash(value); }
};
