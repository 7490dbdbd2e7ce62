/*
 * Reads typed values out of one variant. Most accessors answer only for the exact stored type;
 * `boolean()`, `integer()` and `number()` also convert between numeric kinds, and a mismatch gives
 * nothing or a null pointer instead of an error.
 */
#include "Platform/AXAttributeValue.h"

#include <cmath>

namespace tazel {

namespace {

template <class T>
std::optional<T> valueOf(const auto& storage) {
    if (const T* value = std::get_if<T>(&storage)) {
        return *value;
    }
    return std::nullopt;
}

} // namespace

// Falls back to `number()`, so 0 is false and 2.5 is true. The reverse does not hold: a stored
// Boolean gives nothing from `number()` or `integer()`.
std::optional<bool> AXAttributeValue::boolean() const {
    if (const bool* value = std::get_if<bool>(&storage_)) {
        return *value;
    }
    if (const auto value = number()) {
        return *value != 0;
    }
    return std::nullopt;
}

std::optional<qint64> AXAttributeValue::integer() const {
    if (const qint64* value = std::get_if<qint64>(&storage_)) {
        return *value;
    }
    if (const double* value = std::get_if<double>(&storage_)) {
        // Only whole values convert: 3.0 gives 3, 3.5 gives nothing. The bound stays below 2^63
        // (about 9.22e18), from where on the cast would be undefined.
        if (std::isfinite(*value) && std::trunc(*value) == *value && std::abs(*value) < 9.0e18) {
            return static_cast<qint64>(*value);
        }
    }
    return std::nullopt;
}

std::optional<double> AXAttributeValue::number() const {
    // Integers beyond 2^53 may be rounded here; `integer()` keeps them exact.
    if (const qint64* value = std::get_if<qint64>(&storage_)) {
        return static_cast<double>(*value);
    }
    return valueOf<double>(storage_);
}

std::optional<QString> AXAttributeValue::string() const {
    return valueOf<QString>(storage_);
}
std::optional<TextRange> AXAttributeValue::range() const {
    return valueOf<TextRange>(storage_);
}
std::optional<QPointF> AXAttributeValue::point() const {
    return valueOf<QPointF>(storage_);
}
std::optional<QSizeF> AXAttributeValue::size() const {
    return valueOf<QSizeF>(storage_);
}
std::optional<QRectF> AXAttributeValue::rect() const {
    return valueOf<QRectF>(storage_);
}
std::optional<AXTextMarker> AXAttributeValue::textMarker() const {
    return valueOf<AXTextMarker>(storage_);
}
std::optional<AXTextMarkerRange> AXAttributeValue::textMarkerRange() const {
    return valueOf<AXTextMarkerRange>(storage_);
}

// Null stands for both another kind and a stored null element; `kind()` tells them apart.
AXElement AXAttributeValue::element() const {
    if (const AXElement* value = std::get_if<AXElement>(&storage_)) {
        return *value;
    }
    return nullptr;
}

// The pointer is borrowed: it stays valid only while some value still shares this array.
const AXAttributeValue::Array* AXAttributeValue::array() const {
    if (const auto* value = std::get_if<std::shared_ptr<const Array>>(&storage_)) {
        return value->get();
    }
    return nullptr;
}

const AXAttributeValue::Dictionary* AXAttributeValue::dictionary() const {
    if (const auto* value = std::get_if<std::shared_ptr<const Dictionary>>(&storage_)) {
        return value->get();
    }
    return nullptr;
}

std::optional<AXAttributeValue> AXAttributeValue::make(TextRange range) {
    if (range.location < 0 || range.length < 0) {
        return std::nullopt;
    }
    return AXAttributeValue(range);
}

} // namespace tazel
