#pragma once

#include <QString>

#include <array>
#include <cstddef>
#include <functional>
#include <optional>

namespace tazel {

// A list or case format that an inline command asks for. Behaves like an enumeration with string
// raw values: `TextTransform::bulleted`, `t.rawValue()`, `TextTransform::fromRawValue("numbered")`.
class TextTransform {
public:
    enum Value { bulleted, numbered, uppercase, lowercase, titleCase, sentenceCase };

    constexpr TextTransform(Value value) : value_(value) {}
    constexpr operator Value() const { return value_; }

    static constexpr std::array<TextTransform, 6> allCases() {
        return {bulleted, numbered, uppercase, lowercase, titleCase, sentenceCase};
    }

    QString rawValue() const {
        switch (value_) {
        case bulleted:
            return QStringLiteral("bulleted");
        case numbered:
            return QStringLiteral("numbered");
        case uppercase:
            return QStringLiteral("uppercase");
        case lowercase:
            return QStringLiteral("lowercase");
        case titleCase:
            return QStringLiteral("titleCase");
        case sentenceCase:
            return QStringLiteral("sentenceCase");
        }
        return {};
    }

    // Exact, case-sensitive comparison; any other text gives none.
    static std::optional<TextTransform> fromRawValue(const QString& raw) {
        for (const TextTransform transform : allCases()) {
            if (transform.rawValue() == raw) {
                return transform;
            }
        }
        return std::nullopt;
    }

private:
    Value value_;
};

} // namespace tazel

template <>
struct std::hash<tazel::TextTransform> {
    std::size_t operator()(tazel::TextTransform transform) const noexcept {
        return std::hash<int>{}(static_cast<int>(static_cast<tazel::TextTransform::Value>(transform)));
    }
};
