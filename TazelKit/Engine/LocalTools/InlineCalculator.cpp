/*
 * Evaluates typed arithmetic with a recursive-descent parser that computes while it reads, so no
 * syntax tree is built. `evaluate` first offers the text to EverydayCalculation and otherwise
 * calls `decimalValue`, which checks the size, rewrites the typographic operators and runs one
 * Parser over the characters. Inside the parser, sum, product, percentage and atom call one
 * another in order of precedence and share a single cursor, `index_`. Their two-operand steps go
 * through `operate`, and failures leave as an exception, so no partial value is returned.
 */
#include "TazelKit/Engine/LocalTools/InlineCalculator.h"

#include "TazelKit/Engine/LocalTools/EverydayCalculation.h"
#include "TazelKit/Engine/LocalTools/InlineActionError.h"
#include "TazelKit/Engine/LocalTools/LocalText.h"

#include <optional>
#include <utility>
#include <vector>

namespace tazel::InlineCalculator {

namespace {

[[noreturn]] void fail() {
    throw InlineActionError(InlineActionError::invalidExpression);
}

// A cursor over the characters of one expression; reads each character once, left to right.
class Parser {
public:
    explicit Parser(std::vector<QString> characters) : characters_(std::move(characters)) {}

    // `depth` counts the signs and parentheses around this sum; only atom raises it. Folding from
    // the left makes "8 - 3 - 2" go 8, 5, 3.
    Decimal sum(int depth) {
        Decimal value = product(depth);
        while (true) {
            skipWhitespace();
            if (take(u"+")) {
                value = operate(value, product(depth), u'+');
            } else if (take(u"-")) {
                value = operate(value, product(depth), u'-');
            } else {
                return value;
            }
        }
    }

    void skipWhitespace() {
        while (index_ < characters_.size() && LocalText::isWhiteSpace(characters_[index_])) {
            ++index_;
        }
    }

    bool atEnd() const { return index_ >= characters_.size(); }

private:
    // Binds tighter than a sum because sum asks for whole products: "2 + 3 * 4" reaches it as 2
    // and 12.
    Decimal product(int depth) {
        Decimal value = percentage(depth);
        while (true) {
            skipWhitespace();
            if (take(u"*")) {
                value = operate(value, percentage(depth), u'*');
            } else if (take(u"/")) {
                value = operate(value, percentage(depth), u'/');
            } else {
                return value;
            }
        }
    }

    // Takes one "%" at most; in "5%%" the second stays at the cursor and `decimalValue` rejects it
    // as a leftover. A sign belongs to the atom, so "-5%" is -5 / 100.
    Decimal percentage(int depth) {
        const Decimal value = atom(depth);
        skipWhitespace();
        if (take(u"%")) {
            return operate(value, Decimal(100), u'/');
        }
        return value;
    }

    Decimal atom(int depth) {
        // Bounds the recursion, and with it the stack: 63 opening parentheses reach depth 63 and
        // pass, a 64th arrives here with 64 and fails.
        if (depth > maximumDepth) {
            fail();
        }
        skipWhitespace();
        if (take(u"+")) {
            return atom(depth + 1);
        }
        if (take(u"-")) {
            return atom(depth + 1).negated();
        }
        if (take(u"(")) {
            const Decimal value = sum(depth + 1);
            skipWhitespace();
            if (!take(u")")) {
                fail();
            }
            return value;
        }
        return number();
    }

    // The longest run of digits and points at the cursor, read in the POSIX form.
    Decimal number() {
        QString text;
        int digits = 0;
        int points = 0;
        for (; index_ < characters_.size(); ++index_) {
            const QString& character = characters_[index_];
            // A digit carrying a combining mark is one character of several units; it ends the
            // number instead of losing its mark.
            if (character.size() != 1) {
                break;
            }
            const QChar unit = character.front();
            if (unit >= u'0' && unit <= u'9') {
                ++digits;
            } else if (unit == u'.') {
                ++points;
            } else {
                break;
            }
            text.append(unit);
        }
        // Leading zeros count as digits. "." fails for want of a digit and "1.2.3" for its second
        // point.
        if (digits < 1 || digits > Decimal::maximumDigits || points > 1) {
            fail();
        }
        const std::optional<Decimal> value = Decimal::fromString(text);
        if (!value || value->isNaN()) {
            fail();
        }
        return *value;
    }

    // Moves the cursor only on a match, so callers can try one token after another at the same
    // place.
    bool take(QStringView expected) {
        if (index_ < characters_.size() && characters_[index_] == expected) {
            ++index_;
            return true;
        }
        return false;
    }

    std::vector<QString> characters_;
    std::size_t index_ = 0;
};

} // namespace

Decimal decimalValue(const QString& text) {
    if (LocalText::exceedsUtf8Bytes(text, maximumExpressionBytes)) {
        fail();
    }
    QString expression = text;
    // Must come before parsing, since `take` compares with the ASCII operators only.
    expression.replace(u'\u00D7', u'*').replace(u'\u00F7', u'/').replace(u'\u2212', u'-');
    Parser parser(LocalText::characters(expression));
    const Decimal value = parser.sum(0);
    parser.skipWhitespace();
    // The sum stops without complaint at the first character that cannot continue it, so "2 3"
    // yields 2 with "3" unread; this check turns such leftovers into a failure.
    if (!parser.atEnd() || value.isNaN()) {
        fail();
    }
    return value;
}

QString evaluate(const QString& expression, const QDateTime& now, const icu::Calendar& calendar) {
    if (const std::optional<EverydayCalculation> everyday = EverydayCalculation::parse(expression)) {
        return everyday->evaluate(now, calendar);
    }
    return decimalValue(expression).toString();
}

QString evaluate(const QString& expression) {
    if (const std::optional<EverydayCalculation> everyday = EverydayCalculation::parse(expression)) {
        return everyday->evaluate();
    }
    return decimalValue(expression).toString();
}

Decimal operate(const Decimal& lhs, const Decimal& rhs, QChar operation) {
    Decimal::Result result;
    switch (operation.unicode()) {
    case u'+':
        result = Decimal::add(lhs, rhs);
        break;
    case u'-':
        result = Decimal::subtract(lhs, rhs);
        break;
    case u'*':
        result = Decimal::multiply(lhs, rhs);
        break;
    default:
        result = Decimal::divide(lhs, rhs);
        break;
    }
    // A rounded value still counts as an answer, since a quotient such as 1 / 3 has no finite
    // decimal form.
    switch (result.error) {
    case Decimal::CalculationError::noError:
    case Decimal::CalculationError::lossOfPrecision:
        break;
    case Decimal::CalculationError::underflow:
    case Decimal::CalculationError::overflow:
    case Decimal::CalculationError::divideByZero:
        fail();
    }
    if (result.value.isNaN()) {
        fail();
    }
    return result.value;
}

} // namespace tazel::InlineCalculator
