#!/usr/bin/env python3
"""Writes decimal_cases.tsv: expected results of decimal operations, computed by Python's
decimal module configured like our Decimal (38 significant digits, exponent of the last digit
from -128 to 127, halves rounded away from zero).

Run once by hand when the table should change; the tests only read the table.
Columns: operation, left operand, right operand (or the scale for "round"), error, result.
"""
import decimal
import random
from decimal import Decimal, Context, ROUND_HALF_UP

PRECISION = 38
MIN_EXPONENT = -128
MAX_EXPONENT = 127

context = Context(prec=PRECISION, rounding=ROUND_HALF_UP,
                  Emax=MAX_EXPONENT + PRECISION - 1,   # leading digit of the largest value
                  Emin=MIN_EXPONENT + PRECISION - 1,   # so that Etiny is MIN_EXPONENT
                  clamp=1, traps=[])


def plain(value):
    """The plain string: no exponent, no trailing fraction zeros, zero without a sign."""
    if value.is_zero():
        return "0"
    text = format(value, "f")
    if "." in text:
        text = text.rstrip("0").rstrip(".")
    return text


def error_of(flags):
    if flags[decimal.DivisionByZero] or flags[decimal.InvalidOperation]:
        return "divideByZero"
    if flags[decimal.Overflow]:
        return "overflow"
    if flags[decimal.Underflow]:
        return "underflow"
    if flags[decimal.Inexact]:
        return "lossOfPrecision"
    return "noError"


def run(operation, left, right):
    context.clear_flags()
    a = context.create_decimal(left)
    if operation == "round":
        scale = int(right)
        if a.as_tuple().exponent >= -scale:
            result = a
        else:
            result = a.quantize(Decimal(1).scaleb(-scale), rounding=ROUND_HALF_UP, context=context)
        return "noError", plain(result)
    b = context.create_decimal(right)
    context.clear_flags()
    function = {"add": context.add, "subtract": context.subtract,
                "multiply": context.multiply, "divide": context.divide}[operation]
    result = function(a, b)
    error = error_of(context.flags)
    if error in ("overflow", "divideByZero"):
        return error, "NaN"
    return error, plain(result)


def random_operand(rng):
    digits = rng.choice([1, 2, 3, 5, 10, 20, 37, 38])
    mantissa = "".join(rng.choice("0123456789") for _ in range(digits)).lstrip("0") or "0"
    exponent = rng.choice([0, 0, 0, -1, -2, -5, -20, -38, -100, -128, 3, 20, 90, 127])
    sign = rng.choice(["", "", "-"])
    return f"{sign}{mantissa}E{exponent}"


HAND_PICKED = [
    ("add", "0.1", "0.2"), ("subtract", "0.3", "0.1"), ("multiply", "1.1", "1.1"),
    ("divide", "1", "3"), ("divide", "2", "3"), ("divide", "-2", "3"), ("divide", "7", "2"),
    ("divide", "1", "7"), ("divide", "22", "7"), ("divide", "100", "8"), ("divide", "10", "4"),
    ("subtract", "250", "0.15"), ("divide", "0", "5"), ("divide", "5", "0"), ("divide", "0", "0"),
    ("divide", "-5", "0"),
    # Halves away from zero at the 38th digit, both signs.
    ("add", "12345678901234567890123456789012345678", "0.5"),
    ("add", "-12345678901234567890123456789012345678", "-0.5"),
    ("add", "12345678901234567890123456789012345678", "0.49"),
    ("add", "12345678901234567890123456789012345677", "0.5"),
    ("subtract", "12345678901234567890123456789012345678", "0.5"),
    ("divide", "5", "1E38"), ("divide", "15", "1E39"), ("divide", "-25", "1E39"),
    # A carry into a 39th digit.
    ("add", "99999999999999999999999999999999999999", "1"),
    ("add", "99999999999999999999999999999999999999", "0.5"),
    ("add", "99999999999999999999999999999999999999", "0.4"),
    ("multiply", "99999999999999999999999999999999999999", "99999999999999999999999999999999999999"),
    # The top of the range.
    ("multiply", "99999999999999999999999999999999999999E127", "1"),
    ("multiply", "99999999999999999999999999999999999999E127", "10"),
    ("multiply", "1E127", "1E37"), ("multiply", "1E127", "1E38"), ("add", "9E164", "9E164"),
    ("add", "99999999999999999999999999999999999999E127", "5E126"),
    ("add", "99999999999999999999999999999999999999E127", "4E126"),
    ("subtract", "-99999999999999999999999999999999999999E127", "1E127"),
    ("divide", "1E127", "1E-128"), ("divide", "1", "1E-128"),
    # The bottom of the range.
    ("multiply", "1E-128", "1"), ("divide", "1E-128", "10"), ("divide", "1E-128", "2"),
    ("divide", "1E-128", "3"), ("divide", "5E-128", "10"), ("divide", "-5E-128", "10"),
    ("divide", "4E-128", "10"), ("multiply", "1E-100", "1E-28"), ("multiply", "1E-100", "1E-29"),
    ("multiply", "123456789E-100", "1E-30"), ("divide", "1", "3E127"), ("divide", "1E-120", "1E8"),
    ("divide", "1E-91", "3"), ("divide", "1E-90", "3"),
    ("subtract", "1E-128", "1E-128"), ("add", "-1E-128", "1E-128"),
    # Exact results with very different exponents.
    ("add", "1E127", "1E-128"), ("add", "1E20", "1E-20"), ("add", "1E17", "1E-20"),
    ("subtract", "1", "1E-38"), ("subtract", "1", "1E-37"), ("subtract", "1", "5E-38"),
    ("multiply", "-0.5", "0.5"), ("multiply", "-3", "-7"), ("subtract", "5", "5"),
    ("subtract", "-5", "-5"), ("multiply", "0", "-5"),
    ("round", "0.00005", "4"), ("round", "-0.00005", "4"), ("round", "0.00004999", "4"),
    ("round", "3.10685596118667", "4"), ("round", "1.5", "0"), ("round", "-2.5", "0"),
    ("round", "2.4999", "0"), ("round", "0.000001", "4"), ("round", "9.99995", "4"),
    ("round", "99999999999999999999999999999999999999", "0"), ("round", "1E-128", "4"),
    ("round", "99999999999999999999999999999999999999E-38", "4"), ("round", "1234.5", "-1"),
    ("round", "12345678901234567890123456789012345678", "4"), ("round", "-0.99999", "4"),
]


def main():
    rng = random.Random(20261214)
    cases = list(HAND_PICKED)
    for _ in range(360):
        operation = rng.choice(["add", "subtract", "multiply", "divide"])
        cases.append((operation, random_operand(rng), random_operand(rng)))
    for _ in range(40):
        cases.append(("round", random_operand(rng), str(rng.choice([0, 1, 2, 4, 10]))))
    with open("decimal_cases.tsv", "w") as out:
        out.write("# operation\tleft\tright-or-scale\terror\tresult (generated by make_decimal_cases.py)\n")
        for operation, left, right in cases:
            error, result = run(operation, left, right)
            out.write(f"{operation}\t{left}\t{right}\t{error}\t{result}\n")


if __name__ == "__main__":
    main()
