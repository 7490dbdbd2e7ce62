#pragma once

#include "TazelKit/Engine/LocalTools/Decimal.h"

#include <QChar>
#include <QDateTime>
#include <QString>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class Calendar;
U_NAMESPACE_END

// Answers arithmetic typed into a field, in decimal arithmetic: "(12 + 8) * 3", "7 ÷ 2",
// "250 - 15%". Grammar (white space, line breaks included, may stand before any token):
//   sum        = product { ("+" | "-") product }        left to right
//   product    = percentage { ("*" | "/") percentage }  left to right
//   percentage = atom [ "%" ]                           x% = x / 100
//   atom       = "+" atom | "-" atom | "(" sum ")" | number
// A number is 1 to 38 digits with at most one "."; "×", "÷" and "−" (U+2212) stand for "*", "/"
// and "-". Signs and parentheses nest at most 63 deep; texts over 1024 UTF-8 bytes are refused
// unread. Every failure is InlineActionError::invalidExpression.
namespace tazel::InlineCalculator {

inline constexpr qsizetype maximumExpressionBytes = 1024;
inline constexpr int maximumDepth = 63;

// The value of a whole expression.
Decimal decimalValue(const QString& text);

// The answer of a `calculate` action: an everyday calculation's answer when the text is one,
// otherwise the expression's value as a plain decimal string. `now` and `calendar` serve
// time-zone conversions; the overload without them uses the current date and calendar.
QString evaluate(const QString& expression, const QDateTime& now, const icu::Calendar& calendar);
QString evaluate(const QString& expression);

// One decimal operation: "+" adds, "-" subtracts, "*" multiplies, any other character divides.
// Loss of precision is accepted; underflow, overflow, division by zero and a not-a-number
// result throw invalidExpression.
Decimal operate(const Decimal& lhs, const Decimal& rhs, QChar operation);

} // namespace tazel::InlineCalculator
