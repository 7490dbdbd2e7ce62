#pragma once

#include <QString>
#include <QStringView>

#include <boost/multiprecision/cpp_int.hpp>

#include <compare>
#include <cstdint>
#include <optional>

namespace tazel {

// A decimal floating-point number: a mantissa of at most 38 significant decimal digits, a
// power-of-ten exponent from -128 to 127, a sign, and a not-a-number value.
//
// Every arithmetic operation computes its exact result (with unbounded integers) and rounds it
// to 38 significant digits, halves away from zero. Each reports how it went:
//   noError         - exact;
//   lossOfPrecision - rounded, the rounded value is returned;
//   underflow       - the result is smaller than the exponent range can hold at full precision
//                     and had to be rounded further (the rounded value, possibly 0, is returned);
//   overflow        - the result is too large (not-a-number is returned);
//   divideByZero    - a division by zero, 0 / 0 included (not-a-number is returned).
// An operand that is not-a-number gives not-a-number with no error.
//
// Values are kept in one canonical form (no trailing zeros in the mantissa while the exponent
// allows, zero without sign), so equality of representation is equality of value.
class Decimal {
public:
    enum class CalculationError { noError, lossOfPrecision, underflow, overflow, divideByZero };

    static constexpr int maximumDigits = 38;
    static constexpr int minimumExponent = -128;
    static constexpr int maximumExponent = 127;

    struct Result;

    // Zero.
    Decimal() = default;
    Decimal(std::int64_t value); // NOLINT: integers convert exactly, as in `operate(v, 100, '/')`

    static Decimal notANumber();

    // Reads a number written in the fixed POSIX form: an optional sign, digits with at most one
    // "." (at least one digit), and an optional exponent ("e" or "E", optional sign, digits).
    // No grouping, no blanks, no locale. More than 38 significant digits are rounded; a value
    // outside the exponent range, or any other text, gives nothing.
    static std::optional<Decimal> fromString(QStringView text);

    bool isNaN() const { return nan_; }
    bool isZero() const { return !nan_ && mantissa_ == 0; }
    bool isNegative() const { return negative_; }

    // The plain decimal string: optional "-", digits, and "." with the fraction digits only when
    // there is a fraction; no exponent, no grouping. Not-a-number is written "NaN".
    QString toString() const;

    static Result add(const Decimal& lhs, const Decimal& rhs);
    static Result subtract(const Decimal& lhs, const Decimal& rhs);
    static Result multiply(const Decimal& lhs, const Decimal& rhs);
    static Result divide(const Decimal& lhs, const Decimal& rhs);

    // The value rounded to `scale` decimal places (a negative scale rounds to tens, hundreds, ...),
    // halves away from zero. Not-a-number stays not-a-number.
    Decimal rounded(int scale) const;

    Decimal negated() const;

    // Not-a-number is unordered: every comparison with it is false except !=.
    friend bool operator==(const Decimal& lhs, const Decimal& rhs);
    friend std::partial_ordering operator<=>(const Decimal& lhs, const Decimal& rhs);

    // The nearest double (for coarse uses such as a day count); not-a-number gives NaN.
    double toDouble() const;

private:
    using Integer = boost::multiprecision::cpp_int;

    // Rounds the exact value (-1)^negative * numerator / denominator * 10^exponent.
    static Result fromExact(bool negative, Integer numerator, Integer denominator, int exponent);

    bool nan_ = false;
    bool negative_ = false;
    Integer mantissa_ = 0;
    int exponent_ = 0;
};

struct Decimal::Result {
    Decimal value;
    CalculationError error = CalculationError::noError;
};

} // namespace tazel
