/*
 * Exact decimal arithmetic that is rounded only once, at the end. The operators, the integer
 * constructor and the text reader build an exact fraction of unbounded integers and a power of
 * ten, then hand it to fromExact, the one place that rounds, checks the exponent range and puts
 * the value in canonical form. Equality, ordering and printing rely on that form, so new code that
 * sets the fields directly must keep it. Not-a-number is tested before the integers are used,
 * because its mantissa is an ordinary zero.
 */
#include "TazelKit/Engine/LocalTools/Decimal.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <string>

namespace tazel {

namespace {

using Integer = boost::multiprecision::cpp_int;

// The exponent must not be negative: the cast to unsigned would turn -1 into a huge power. Callers
// pass a difference from a minimum or test the sign first.
Integer powerOfTen(int exponent) {
    return boost::multiprecision::pow(Integer(10), static_cast<unsigned>(exponent));
}

// Expects a magnitude, since str() would add a minus sign that would be counted as a digit.
int digitCount(const Integer& value) {
    return value == 0 ? 1 : static_cast<int>(value.str().size());
}

const Integer& mantissaLimit() {
    static const Integer limit = powerOfTen(Decimal::maximumDigits);
    return limit;
}

// Exponents past this are out of range for any mantissa; reading stops there.
constexpr int exponentReadLimit = 100000;

} // namespace

Decimal::Decimal(std::int64_t value) {
    // Widening before taking the absolute value matters for the smallest 64-bit integer, whose
    // magnitude does not fit in 64 bits. At most 19 digits result, so fromExact never rounds here;
    // it only moves trailing zeros to the exponent, as in 1000 becoming mantissa 1, exponent 3.
    Integer magnitude(value);
    negative_ = magnitude < 0;
    mantissa_ = boost::multiprecision::abs(magnitude);
    *this = fromExact(negative_, mantissa_, 1, 0).value;
}

Decimal Decimal::notANumber() {
    Decimal value;
    value.nan_ = true;
    return value;
}

// The numerator must be a magnitude and the denominator positive; the sign travels separately. For
// 1 / 3 the leading digit is at exponent -1, the last kept digit at -38, so the numerator is
// scaled by 10^38 and the quotient is 38 threes with remainder 1, reported as lossOfPrecision.
Decimal::Result Decimal::fromExact(bool negative, Integer numerator, Integer denominator, int exponent) {
    if (numerator == 0) {
        return {Decimal(), CalculationError::noError};
    }

    // The decimal exponent of the leading digit of numerator / denominator.
    const int difference = digitCount(numerator) - digitCount(denominator);
    // The difference in digit counts can be one too high: 7 / 3 and 1 / 3 both give 0, but only
    // the first reaches 10^0. Comparing by cross-multiplication settles it without a fraction.
    const bool atLeast = difference >= 0 ? numerator >= denominator * powerOfTen(difference)
                                         : numerator * powerOfTen(-difference) >= denominator;
    const int leading = (atLeast ? difference : difference - 1) + exponent;

    // The exponent of the last kept digit: 38 digits, but never below the range.
    const int fullPrecision = leading - (maximumDigits - 1);
    int quantum = std::max(fullPrecision, static_cast<int>(minimumExponent));
    // Below the range the last digit is pinned at exponent -128, so fewer than 38 digits remain.
    // 1e-128 is still exact, 5e-129 rounds up to 1e-128, and 1e-129 rounds to zero, the last two
    // with underflow.
    const bool belowRange = fullPrecision < minimumExponent;

    const int shift = exponent - quantum;
    if (shift >= 0) {
        numerator *= powerOfTen(shift);
    } else {
        denominator *= powerOfTen(-shift);
    }
    Integer quotient;
    Integer remainder;
    boost::multiprecision::divide_qr(numerator, denominator, quotient, remainder);
    const bool inexact = remainder != 0;
    if (remainder * 2 >= denominator) {
        ++quotient; // halves away from zero (the sign is applied separately)
    }
    // Rounding up 38 nines carries into a 39th digit. The quotient is then exactly 10^38, so
    // dividing by ten loses nothing.
    if (quotient == mantissaLimit()) {
        quotient /= 10;
        ++quantum;
    }

    CalculationError error = CalculationError::noError;
    if (inexact) {
        error = belowRange ? CalculationError::underflow : CalculationError::lossOfPrecision;
    }
    // Zero must leave before the loop that strips zeros, which would otherwise raise its exponent
    // to 127 and make it unequal to a default zero.
    if (quotient == 0) {
        return {Decimal(), error};
    }
    if (quantum > maximumExponent) {
        // Fill the mantissa with zeros to bring the exponent into range, if the digits allow.
        quotient *= powerOfTen(quantum - maximumExponent);
        quantum = maximumExponent;
        if (quotient >= mantissaLimit()) {
            return {notANumber(), CalculationError::overflow};
        }
    }
    // Gives each value a single representation. The stop at 127 means 1e130 is kept as mantissa
    // 1000, exponent 127.
    while (quantum < maximumExponent && quotient % 10 == 0) {
        quotient /= 10;
        ++quantum;
    }

    Decimal result;
    result.negative_ = negative;
    result.mantissa_ = std::move(quotient);
    result.exponent_ = quantum;
    return {std::move(result), error};
}

// Collects the digits without the point and corrects the exponent by the number of fraction
// digits: "-12.50e3" gives digits 1250, two fraction digits and exponent 3, so 1250 * 10^1, stored
// as mantissa 125, exponent 2, negative.
std::optional<Decimal> Decimal::fromString(QStringView text) {
    qsizetype index = 0;
    const qsizetype size = text.size();
    bool negative = false;
    if (index < size && (text[index] == u'+' || text[index] == u'-')) {
        negative = text[index] == u'-';
        ++index;
    }

    std::string digits;
    int fractionDigits = 0;
    bool point = false;
    for (; index < size; ++index) {
        const QChar c = text[index];
        if (c >= u'0' && c <= u'9') {
            digits.push_back(static_cast<char>(c.unicode()));
            fractionDigits += point ? 1 : 0;
        } else if (c == u'.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (digits.empty()) {
        return std::nullopt;
    }

    long exponent = 0;
    if (index < size && (text[index] == u'e' || text[index] == u'E')) {
        ++index;
        bool negativeExponent = false;
        if (index < size && (text[index] == u'+' || text[index] == u'-')) {
            negativeExponent = text[index] == u'-';
            ++index;
        }
        const qsizetype start = index;
        for (; index < size && text[index] >= u'0' && text[index] <= u'9'; ++index) {
            // Clamping at each step keeps a long run of exponent digits from overflowing the long.
            exponent = std::min<long>(exponent * 10 + (text[index].unicode() - u'0'), exponentReadLimit);
        }
        if (index == start) {
            return std::nullopt;
        }
        exponent = negativeExponent ? -exponent : exponent;
    }
    if (index != size) {
        return std::nullopt;
    }

    // Leading zeros would make the integer reader take the digits as octal.
    const std::size_t first = digits.find_first_not_of('0');
    // Zero digits give zero whatever the exponent, so "0e999999" is accepted, and "-0" loses its
    // sign.
    if (first == std::string::npos) {
        return Decimal();
    }
    const Integer mantissa(digits.substr(first));
    if (mantissa == 0) {
        return Decimal();
    }
    // A clamped exponent no longer tells the written one, so it is refused before any power of ten
    // is built from it.
    if (exponent >= exponentReadLimit || exponent <= -exponentReadLimit) {
        return std::nullopt;
    }
    Result result = fromExact(negative, mantissa, 1, static_cast<int>(exponent) - fractionDigits);
    // Loss of precision is accepted, but underflow is refused even if the rounded value is not
    // zero.
    if (result.error == CalculationError::overflow || result.error == CalculationError::underflow) {
        return std::nullopt;
    }
    return std::move(result.value);
}

QString Decimal::toString() const {
    if (nan_) {
        return QStringLiteral("NaN");
    }
    std::string digits = mantissa_.str();
    if (exponent_ >= 0) {
        if (mantissa_ != 0) {
            digits.append(static_cast<std::size_t>(exponent_), '0');
        }
    } else {
        const auto fraction = static_cast<std::size_t>(-exponent_);
        // Pads so that one digit stays before the point: mantissa 125 with exponent -4 becomes
        // "00125", then "0.0125".
        if (digits.size() <= fraction) {
            digits.insert(0, fraction - digits.size() + 1, '0');
        }
        digits.insert(digits.size() - fraction, 1, '.');
        while (digits.back() == '0') {
            digits.pop_back();
        }
        if (digits.back() == '.') {
            digits.pop_back();
        }
    }
    if (negative_ && mantissa_ != 0) {
        digits.insert(0, 1, '-');
    }
    return QString::fromLatin1(digits.data(), static_cast<qsizetype>(digits.size()));
}

Decimal::Result Decimal::add(const Decimal& lhs, const Decimal& rhs) {
    if (lhs.nan_ || rhs.nan_) {
        return {notANumber(), CalculationError::noError};
    }
    // Aligning to the smaller exponent keeps both mantissas whole: 1.5 + 20 becomes 15 + 200 at
    // exponent -1, giving 215.
    const int exponent = std::min(lhs.exponent_, rhs.exponent_);
    Integer left = lhs.mantissa_ * powerOfTen(lhs.exponent_ - exponent);
    Integer right = rhs.mantissa_ * powerOfTen(rhs.exponent_ - exponent);
    if (lhs.negative_) {
        left = -left;
    }
    if (rhs.negative_) {
        right = -right;
    }
    const Integer sum = left + right;
    return fromExact(sum < 0, boost::multiprecision::abs(sum), 1, exponent);
}

Decimal::Result Decimal::subtract(const Decimal& lhs, const Decimal& rhs) {
    return add(lhs, rhs.negated());
}

Decimal::Result Decimal::multiply(const Decimal& lhs, const Decimal& rhs) {
    if (lhs.nan_ || rhs.nan_) {
        return {notANumber(), CalculationError::noError};
    }
    return fromExact(lhs.negative_ != rhs.negative_, lhs.mantissa_ * rhs.mantissa_, 1,
                     lhs.exponent_ + rhs.exponent_);
}

Decimal::Result Decimal::divide(const Decimal& lhs, const Decimal& rhs) {
    if (lhs.nan_ || rhs.nan_) {
        return {notANumber(), CalculationError::noError};
    }
    // Tested after not-a-number, so not-a-number divided by zero reports no error.
    if (rhs.mantissa_ == 0) {
        return {notANumber(), CalculationError::divideByZero};
    }
    return fromExact(lhs.negative_ != rhs.negative_, lhs.mantissa_, rhs.mantissa_,
                     lhs.exponent_ - rhs.exponent_);
}

// Nothing changes if the last stored digit is already at or above the wanted place. Otherwise
// 1.005 to two places divides 1005 by 10, and remainder 5 lifts 100 to 101, giving 1.01. A
// negative value that rounds to zero loses its sign in fromExact.
Decimal Decimal::rounded(int scale) const {
    if (nan_ || exponent_ >= -scale) {
        return *this;
    }
    // The rounded mantissa has no more digits than before, so fromExact keeps it exactly.
    const Integer divisor = powerOfTen(-scale - exponent_);
    Integer quotient;
    Integer remainder;
    boost::multiprecision::divide_qr(mantissa_, divisor, quotient, remainder);
    if (remainder * 2 >= divisor) {
        ++quotient;
    }
    return fromExact(negative_, quotient, 1, -scale).value;
}

Decimal Decimal::negated() const {
    Decimal result = *this;
    // Zero stays unsigned, which the comparisons depend on.
    if (!nan_ && mantissa_ != 0) {
        result.negative_ = !negative_;
    }
    return result;
}

bool operator==(const Decimal& lhs, const Decimal& rhs) {
    return !lhs.nan_ && !rhs.nan_ && lhs.negative_ == rhs.negative_ && lhs.mantissa_ == rhs.mantissa_ &&
           lhs.exponent_ == rhs.exponent_;
}

std::partial_ordering operator<=>(const Decimal& lhs, const Decimal& rhs) {
    if (lhs.nan_ || rhs.nan_) {
        return std::partial_ordering::unordered;
    }
    if (lhs.negative_ != rhs.negative_) {
        // Zero is never negative, so differing signs order the values.
        return lhs.negative_ ? std::partial_ordering::less : std::partial_ordering::greater;
    }
    const int exponent = std::min(lhs.exponent_, rhs.exponent_);
    const Integer left = lhs.mantissa_ * powerOfTen(lhs.exponent_ - exponent);
    const Integer right = rhs.mantissa_ * powerOfTen(rhs.exponent_ - exponent);
    if (left == right) {
        return std::partial_ordering::equivalent;
    }
    // Only magnitudes were compared, so the result flips for two negatives: for -5 and -3, 5 < 3
    // is false, which differs from the true sign flag and yields less.
    return (left < right) != lhs.negative_ ? std::partial_ordering::less : std::partial_ordering::greater;
}

double Decimal::toDouble() const {
    if (nan_) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    // Written without a decimal point, so the locale's point character cannot affect strtod.
    // Magnitudes stay below 10^165, well within a double's range.
    const std::string text = (negative_ ? "-" : "") + mantissa_.str() + "e" + std::to_string(exponent_);
    return std::strtod(text.c_str(), nullptr);
}

} // namespace tazel
