/*
 * Implements a property-list value held in a variant. Strict accessors answer only for the exact
 * type, while the coercing ones also convert between booleans, numbers and text. Text is converted
 * by helpers that read as much of its start as fits and fall back to zero or false instead of
 * failing. Arrays and dictionaries sit behind shared pointers to constant data, so comparison and
 * description have to step into them and recurse through nested values.
 */
#include "Platform/PlistValue.h"

#include <QLocale>

#include <cmath>
#include <limits>

namespace tazel {

namespace {

bool isBlank(QChar c) {
    return c.isSpace();
}

// Skips leading blanks and returns the index of the first other character.
qsizetype skipBlanks(const QString& text, qsizetype i = 0) {
    while (i < text.size() && isBlank(text[i])) {
        ++i;
    }
    return i;
}

// Skips blanks, one sign and any zeros, and lets the next character alone decide. " +007" is true
// through its 7 and "yes" through its y; "000" is false because nothing is left, and "0.5" because
// the point stops it.
bool leadingTextIsTrue(const QString& text) {
    qsizetype i = skipBlanks(text);
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        ++i;
    }
    while (i < text.size() && text[i] == u'0') {
        ++i;
    }
    if (i >= text.size()) {
        return false;
    }
    const QChar c = text[i];
    return c == u'Y' || c == u'y' || c == u'T' || c == u't' || (c >= u'1' && c <= u'9');
}

// Reads the digits after blanks and a sign and ignores the rest: "  -42abc" gives -42, "abc" gives
// 0. Values out of range stick at the nearest limit.
qint64 leadingInteger(const QString& text) {
    qsizetype i = skipBlanks(text);
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    constexpr qint64 max = std::numeric_limits<qint64>::max();
    constexpr qint64 min = std::numeric_limits<qint64>::min();
    qint64 value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        const int digit = text[i].unicode() - u'0';
        if (!negative) {
            // Tested before multiplying, since signed overflow is undefined. With
            // 922337203685477580 read so far, a 7 still fits and gives exactly the maximum, while
            // an 8 returns the maximum early.
            if (value > (max - digit) / 10) {
                return max;
            }
            value = value * 10 + digit;
        } else {
            // Negative numbers are built downwards, because the minimum lies one further from zero
            // than the maximum and could not be reached by negating a positive value.
            if (value < (min + digit) / 10) {
                return min;
            }
            value = value * 10 - digit;
        }
    }
    return value;
}

double leadingDouble(const QString& text) {
    qsizetype i = skipBlanks(text);
    const qsizetype start = i;
    auto digits = [&] {
        const qsizetype from = i;
        while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') {
            ++i;
        }
        return i - from;
    };
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        ++i;
    }
    qsizetype mantissaDigits = digits();
    if (i < text.size() && text[i] == u'.') {
        ++i;
        mantissaDigits += digits();
    }
    if (mantissaDigits == 0) {
        return 0;
    }
    // The end moves past an exponent only when it has digits, so "3.5e+x" is read as 3.5.
    qsizetype end = i;
    if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
            ++i;
        }
        if (digits() > 0) {
            end = i;
        }
    }
    bool ok = false;
    const double value = text.mid(start, end - start).toLatin1().toDouble(&ok);
    // An overflow such as "1e999" reports failure but yields an infinity, which is kept; other
    // failures become 0.
    return ok || std::isinf(value) ? value : 0;
}

// Drops the fraction towards zero, so -3.9 gives -3. NaN and values out of range are dealt with
// first, as casting them is undefined.
qint64 truncated(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    // 2^63 is exactly representable; anything at or beyond it saturates.
    constexpr double limit = 9223372036854775808.0;
    if (value >= limit) {
        return std::numeric_limits<qint64>::max();
    }
    // The comparison is strict because -2^63 itself fits in a qint64.
    if (value < -limit) {
        return std::numeric_limits<qint64>::min();
    }
    return static_cast<qint64>(value);
}

} // namespace

PlistValue::PlistValue(const QStringList& strings) {
    Array array;
    array.reserve(strings.size());
    for (const QString& s : strings) {
        array.append(PlistValue(s));
    }
    value_ = std::make_shared<const Array>(std::move(array));
}

PlistValue::PlistValue(Array value) : value_(std::make_shared<const Array>(std::move(value))) {
}

PlistValue::PlistValue(Dictionary value) : value_(std::make_shared<const Dictionary>(std::move(value))) {
}

// The variant's index is cast directly, so the enumerators of Type must stay in the same order as
// the variant's alternatives.
PlistValue::Type PlistValue::type() const {
    return static_cast<Type>(value_.index());
}

std::optional<bool> PlistValue::asBool() const {
    if (const bool* v = std::get_if<bool>(&value_)) {
        return *v;
    }
    return std::nullopt;
}

std::optional<qint64> PlistValue::asInteger() const {
    if (const qint64* v = std::get_if<qint64>(&value_)) {
        return *v;
    }
    return std::nullopt;
}

std::optional<double> PlistValue::asReal() const {
    if (const double* v = std::get_if<double>(&value_)) {
        return *v;
    }
    return std::nullopt;
}

// Takes integers and reals but no booleans. Integers beyond 2^53 may be rounded.
std::optional<double> PlistValue::asNumber() const {
    if (const qint64* v = std::get_if<qint64>(&value_)) {
        return static_cast<double>(*v);
    }
    return asReal();
}

std::optional<QString> PlistValue::asString() const {
    if (const QString* v = std::get_if<QString>(&value_)) {
        return *v;
    }
    return std::nullopt;
}

std::optional<QByteArray> PlistValue::asData() const {
    if (const QByteArray* v = std::get_if<QByteArray>(&value_)) {
        return *v;
    }
    return std::nullopt;
}

std::optional<QDateTime> PlistValue::asDate() const {
    if (const QDateTime* v = std::get_if<QDateTime>(&value_)) {
        return *v;
    }
    return std::nullopt;
}

// The pointer leads into the shared array and is valid only while some value still holds that
// array.
const PlistValue::Array* PlistValue::asArray() const {
    if (const auto* v = std::get_if<std::shared_ptr<const Array>>(&value_)) {
        return v->get();
    }
    return nullptr;
}

const PlistValue::Dictionary* PlistValue::asDictionary() const {
    if (const auto* v = std::get_if<std::shared_ptr<const Dictionary>>(&value_)) {
        return v->get();
    }
    return nullptr;
}

// Data, dates and containers have no truth value and give nothing; text always gives an answer,
// false at worst.
std::optional<bool> PlistValue::coercedBool() const {
    switch (type()) {
    case Type::Boolean:
        return std::get<bool>(value_);
    case Type::Integer:
        return std::get<qint64>(value_) != 0;
    case Type::Real:
        return std::get<double>(value_) != 0;
    case Type::String:
        return leadingTextIsTrue(std::get<QString>(value_));
    default:
        return std::nullopt;
    }
}

std::optional<qint64> PlistValue::coercedInteger() const {
    switch (type()) {
    case Type::Boolean:
        return std::get<bool>(value_) ? 1 : 0;
    case Type::Integer:
        return std::get<qint64>(value_);
    case Type::Real:
        return truncated(std::get<double>(value_));
    case Type::String:
        // Text without leading digits gives 0 rather than nothing, so a caller cannot tell "abc"
        // from "0" here.
        return leadingInteger(std::get<QString>(value_));
    default:
        return std::nullopt;
    }
}

std::optional<double> PlistValue::coercedDouble() const {
    switch (type()) {
    case Type::Boolean:
        return std::get<bool>(value_) ? 1.0 : 0.0;
    case Type::Integer:
        return static_cast<double>(std::get<qint64>(value_));
    case Type::Real:
        return std::get<double>(value_);
    case Type::String:
        return leadingDouble(std::get<QString>(value_));
    default:
        return std::nullopt;
    }
}

std::optional<QString> PlistValue::coercedString() const {
    switch (type()) {
    case Type::Boolean:
        return std::get<bool>(value_) ? QStringLiteral("1") : QStringLiteral("0");
    case Type::Integer:
        return QString::number(std::get<qint64>(value_));
    case Type::Real:
        // Writes the fewest digits that read back as the same double: 0.1 becomes "0.1".
        return QString::number(std::get<double>(value_), 'g', QLocale::FloatingPointShortest);
    case Type::String:
        return std::get<QString>(value_);
    default:
        return std::nullopt;
    }
}

// All or nothing: one element that is not a string voids the whole list, and numbers are not
// converted. An empty array gives an empty list.
std::optional<QStringList> PlistValue::coercedStringList() const {
    const Array* array = asArray();
    if (array == nullptr) {
        return std::nullopt;
    }
    QStringList strings;
    strings.reserve(array->size());
    for (const PlistValue& element : *array) {
        const QString* s = std::get_if<QString>(&element.value_);
        if (s == nullptr) {
            return std::nullopt;
        }
        strings.append(*s);
    }
    return strings;
}

// Types must match before values are compared, so the integer 1 and the real 1.0 are unequal.
bool operator==(const PlistValue& a, const PlistValue& b) {
    if (a.type() != b.type()) {
        return false;
    }
    // Containers are compared by content; comparing the variants would only compare the shared
    // pointers.
    if (const PlistValue::Array* array = a.asArray()) {
        return *array == *b.asArray();
    }
    if (const PlistValue::Dictionary* dictionary = a.asDictionary()) {
        return *dictionary == *b.asDictionary();
    }
    return a.value_ == b.value_;
}

// Builds a readable form, recursing into containers: an array of 1, true and "a" becomes [1, true,
// "a"]. Each accessor is dereferenced unchecked because the switch has already settled the type.
QString describe(const PlistValue& value) {
    using Type = PlistValue::Type;
    switch (value.type()) {
    case Type::Boolean:
        return *value.asBool() ? QStringLiteral("true") : QStringLiteral("false");
    case Type::Integer:
    case Type::Real:
        return *value.coercedString();
    case Type::String:
        return u'"' + *value.asString() + u'"';
    case Type::Data:
        return QStringLiteral("<%1>").arg(QString::fromLatin1(value.asData()->toHex()));
    case Type::Date:
        return value.asDate()->toString(Qt::ISODateWithMs);
    case Type::Array: {
        QStringList parts;
        for (const PlistValue& element : *value.asArray()) {
            parts.append(describe(element));
        }
        return u'[' + parts.join(QStringLiteral(", ")) + u']';
    }
    case Type::Dictionary: {
        QStringList parts;
        const PlistValue::Dictionary& dictionary = *value.asDictionary();
        for (auto it = dictionary.cbegin(); it != dictionary.cend(); ++it) {
            parts.append(it.key() + QStringLiteral(": ") + describe(it.value()));
        }
        return u'{' + parts.join(QStringLiteral(", ")) + u'}';
    }
    }
    return {};
}

} // namespace tazel
