#pragma once

#include "Platform/TextRange.h"

#include <QByteArray>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace tazel {

class AXUIElement;
using AXElement = std::shared_ptr<AXUIElement>;

// An opaque position in an editor's text, handed out and interpreted only by that editor.
struct AXTextMarker {
    QByteArray data;
    friend bool operator==(const AXTextMarker&, const AXTextMarker&) = default;
};

// Two text markers: a stretch of an editor's text.
struct AXTextMarkerRange {
    AXTextMarker start;
    AXTextMarker end;
    friend bool operator==(const AXTextMarkerRange&, const AXTextMarkerRange&) = default;
};

// One value read from or written to an Accessibility attribute: nothing, a Boolean, a number, a
// string, a packed range, point, size or rectangle (the platform's "Accessibility value" kinds), an
// element, a text marker or marker range, an array or a dictionary keyed by strings.
// Rectangles and points are in Accessibility screen coordinates (origin top left, y downwards).
class AXAttributeValue {
public:
    using Array = std::vector<AXAttributeValue>;
    using Dictionary = std::map<QString, AXAttributeValue>;

    enum class Kind {
        null,
        boolean,
        integer,
        real,
        string,
        range,
        point,
        size,
        rect,
        element,
        textMarker,
        textMarkerRange,
        array,
        dictionary
    };

    AXAttributeValue() = default;
    AXAttributeValue(bool value) : storage_(value) {}
    AXAttributeValue(int value) : storage_(qint64{value}) {}
    AXAttributeValue(qint64 value) : storage_(value) {}
    AXAttributeValue(double value) : storage_(value) {}
    AXAttributeValue(const QString& value) : storage_(value) {}
    AXAttributeValue(const char* value) : storage_(QString::fromUtf8(value)) {}
    AXAttributeValue(TextRange value) : storage_(value) {}
    AXAttributeValue(QPointF value) : storage_(value) {}
    AXAttributeValue(QSizeF value) : storage_(value) {}
    AXAttributeValue(QRectF value) : storage_(value) {}
    AXAttributeValue(AXElement value) : storage_(std::move(value)) {}
    AXAttributeValue(AXTextMarker value) : storage_(std::move(value)) {}
    AXAttributeValue(AXTextMarkerRange value) : storage_(std::move(value)) {}
    AXAttributeValue(Array value) : storage_(std::make_shared<const Array>(std::move(value))) {}
    AXAttributeValue(Dictionary value) : storage_(std::make_shared<const Dictionary>(std::move(value))) {}

    Kind kind() const { return static_cast<Kind>(storage_.index()); }
    bool isNull() const { return kind() == Kind::null; }

    // Each accessor answers the value when it is of that kind, else nothing. Numbers answer
    // `number()` whether stored as integer or real; `integer()` takes a real only when it is whole;
    // `boolean()` also takes a number (non-zero is true), as the platform's Boolean conversion does.
    std::optional<bool> boolean() const;
    std::optional<qint64> integer() const;
    std::optional<double> number() const;
    std::optional<QString> string() const;
    std::optional<TextRange> range() const;
    std::optional<QPointF> point() const;
    std::optional<QSizeF> size() const;
    std::optional<QRectF> rect() const;
    AXElement element() const;
    std::optional<AXTextMarker> textMarker() const;
    std::optional<AXTextMarkerRange> textMarkerRange() const;
    const Array* array() const;
    const Dictionary* dictionary() const;

    // Packs a range as an Accessibility value; nothing when the range cannot be represented
    // (negative location or length).
    static std::optional<AXAttributeValue> make(TextRange range);

private:
    std::variant<std::monostate, bool, qint64, double, QString, TextRange, QPointF, QSizeF, QRectF, AXElement,
                 AXTextMarker, AXTextMarkerRange, std::shared_ptr<const Array>,
                 std::shared_ptr<const Dictionary>>
        storage_;
};

} // namespace tazel
