#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <concepts>
#include <memory>
#include <optional>
#include <variant>

namespace tazel {

// One property-list value: Boolean, integer, real, string, data, date, array or dictionary. The
// types stay apart (a Boolean is not the integer 1, a string "YES" is not a Boolean), so typed
// reads can tell what was stored. Values are immutable and cheap to copy (containers are shared).
//
// Two families of readers:
// - `as...()` give the value only when it is stored with exactly that type;
// - `coerced...()` follow the platform's documented user-defaults conversions:
//   Boolean: a Boolean as is; a number is true when non-zero; a string is true when, after
//     leading blanks, an optional sign and leading zeros, it begins with "Y", "y", "T", "t" or a
//     digit 1-9 (so "YES", "true", "1", "0042" are true; "NO", "false", "0", "no", "" are false);
//     anything else has no Boolean reading.
//   Integer: a Boolean is 0 or 1; a real is truncated toward zero (saturating, NaN is 0); a
//     string gives its leading decimal integer after blanks and an optional sign ("12abc" is 12,
//     "3.7" is 3, "abc" is 0; saturating); anything else has no integer reading.
//   Double: a Boolean is 0 or 1; an integer as is; a string gives its leading decimal number
//     ("2.5e1x" is 25, "abc" is 0); anything else has no reading.
//   String: a string as is; an integer in decimal; a real in its shortest round-trip form
//     ("0.8"); a Boolean as "1" or "0"; anything else has no string reading.
//   String list: an array whose every element is a string; anything else has no reading.
class PlistValue {
public:
    enum class Type { Boolean, Integer, Real, String, Data, Date, Array, Dictionary };

    using Array = QList<PlistValue>;
    using Dictionary = QMap<QString, PlistValue>;

    PlistValue(bool value) : value_(value) {}
    template <std::integral I>
    requires(!std::same_as<I, bool>) PlistValue(I value) : value_(static_cast<qint64>(value)) {}
    template <std::floating_point F>
    PlistValue(F value) : value_(static_cast<double>(value)) {}
    PlistValue(QString value) : value_(std::move(value)) {}
    PlistValue(const char* utf8) : value_(QString::fromUtf8(utf8)) {}
    PlistValue(QByteArray value) : value_(std::move(value)) {}
    PlistValue(QDateTime value) : value_(std::move(value)) {}
    PlistValue(const QStringList& strings);
    PlistValue(Array value);
    PlistValue(Dictionary value);

    Type type() const;

    std::optional<bool> asBool() const;
    std::optional<qint64> asInteger() const;
    std::optional<double> asReal() const;
    // An integer or a real, as a double.
    std::optional<double> asNumber() const;
    std::optional<QString> asString() const;
    std::optional<QByteArray> asData() const;
    std::optional<QDateTime> asDate() const;
    const Array* asArray() const;
    const Dictionary* asDictionary() const;

    std::optional<bool> coercedBool() const;
    std::optional<qint64> coercedInteger() const;
    std::optional<double> coercedDouble() const;
    std::optional<QString> coercedString() const;
    std::optional<QStringList> coercedStringList() const;

    friend bool operator==(const PlistValue& a, const PlistValue& b);

private:
    using Storage = std::variant<bool, qint64, double, QString, QByteArray, QDateTime,
                                 std::shared_ptr<const Array>, std::shared_ptr<const Dictionary>>;
    Storage value_;
};

// A readable form for diagnostics and test failures.
QString describe(const PlistValue& value);

} // namespace tazel
