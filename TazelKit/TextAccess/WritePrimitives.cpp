/*
 * Offers the single steps from which a write into another application's field is put together: two
 * ways of writing, the read-back that judges a write, the focus helpers, and the widening of an
 * edit by a neighbouring unit. The writing functions report only what the application answered, so
 * a caller still needs verifyWrite to learn whether the text arrived. The coroutines pass their
 * Accessibility calls through accessibilityCall, while the plain functions make them directly on
 * the thread of their caller. They share no state; everything they need comes in as arguments.
 */
#include "TazelKit/TextAccess/WritePrimitives.h"

#include "TazelKit/Engine/Text/TextDiff.h"
#include "TazelKit/Support/Async/Async.h"
#include "TazelKit/Support/Log.h"
#include "TazelKit/Support/Regex.h"
#include "TazelKit/Support/Unicode.h"
#include "TazelKit/TextAccess/AXAttributes.h"
#include "TazelKit/TextAccess/AXTextProvider.h"
#include "TazelKit/TextAccess/AccessibilityCall.h"

#include <algorithm>

namespace tazel::WritePrimitives {

namespace {

using namespace std::chrono_literals;

constexpr auto readBackInterval = 40ms;
constexpr auto refocusWait = 60ms;
// Counted in UTF-16 units, as QString counts; a value of exactly this length is still replaced.
constexpr qsizetype wholeValueLimit = 5000;

QString bundleName(const AppRef& app) {
    return (app ? app->bundleIdentifier() : std::nullopt).value_or(QStringLiteral("?"));
}

// A failed write call: the application did not answer in time (it may still take the write), or
// it refused.
Answer answerTo(AXError error) {
    return error == AXError::cannotComplete ? Answer::unanswered : Answer::refused;
}

// One unit of the field usable as an anchor: a single unit, no surrogate, no newline.
std::optional<QChar> anchorUnit(TextRange range, const AXElement& element) {
    const std::optional<QString> text = AXTextProvider::string(range, element);
    if (!text || text->size() != 1) {
        return std::nullopt;
    }
    const char16_t unit = text->at(0).unicode();
    // Half of a surrogate pair would cut a character in two at the edge of the widened edit.
    if (Unicode::isSurrogate(unit) || Unicode::isNewline(unit)) {
        return std::nullopt;
    }
    return text->at(0);
}

} // namespace

// Reads the field again and again until it shows the new text or the time is up. The range
// describes the field after the write, so its length is that of the expected text. Cancellation
// gives false, not an exception. The clock and accessibility references must outlive the
// coroutine; the other arguments are its own copies.
Task<bool> verifyWrite(Clock& clock, const Accessibility& accessibility, TextRange range, QString expected,
                       QString tail, std::optional<qsizetype> expectedTotalLength, AXElement element,
                       double timeout, std::function<Task<void>()> onVerified) {
    // The deadline is kept on the uptime clock, which no change of the date can move.
    const Duration deadline = clock.uptime() + durationFromSeconds(timeout);
    if (isCancelled()) {
        co_return false;
    }
    // The tail exposes text that was inserted without removing the old. With "cat sat" and "cat"
    // to become "cats", a mere insertion gives "catscat sat": the first four units read "cats",
    // but with the tail " sat" the eight units read "catscat " and do not match.
    const QString wanted = expected + tail;
    bool everReadable = false;
    while (true) {
        const auto [readable, matches] = co_await accessibilityCall(accessibility, [&] {
            const std::optional<QString> read =
                AXTextProvider::string({range.location, range.length + tail.size()}, element);
            // An unreadable range is an empty optional, which differs even from an empty wanted
            // string. The length is asked for only once the text matches.
            return std::pair{read.has_value(),
                             read == wanted && valueLengthAgrees(element, expectedTotalLength)};
        });
        everReadable = everReadable || readable;
        if (matches) {
            if (onVerified) {
                co_await onVerified();
            }
            co_return true;
        }
        bool cancelled = false;
        try {
            co_await sleepFor(clock, readBackInterval);
        } catch (const CancellationError&) {
            cancelled = true;
        }
        if (cancelled) {
            co_return false;
        }
        // Tested after the pause, so even a zero timeout gets one read. If the calls took no time,
        // 0.25 s would give reads at 0, 40 and so on to 240 ms, and the wake at 280 ms would end
        // the loop.
        if (clock.uptime() >= deadline) {
            break;
        }
        if (isCancelled()) {
            co_return false;
        }
    }
    if (!everReadable) {
        qCInfo(Log::textAccess, "Write could not be verified: edited range is not readable");
    }
    co_return false;
}

// Can only veto a match: with no expected length, or a value that cannot be read or is no string,
// it agrees.
bool valueLengthAgrees(const AXElement& element, std::optional<qsizetype> expectedLength) {
    if (!expectedLength) {
        return true;
    }
    const AXResult<AXAttributeValue> value = element->copyAttributeValue(AXAttributeName::value);
    if (!value.ok()) {
        return true;
    }
    const std::optional<QString> text = value.value.string();
    return !text || text->size() == *expectedLength;
}

Answer replaceRangeDirectly(TextRange range, const QString& with, const AXElement& element) {
    const std::optional<AXAttributeValue> packed = AXAttributeValue::make(range);
    if (!packed || !element) {
        return Answer::refused;
    }
    const AXAttributeValue parameter(AXAttributeValue::Dictionary{
        {QStringLiteral("AXReplacementRange"), *packed},
        {QStringLiteral("AXReplacementText"), AXAttributeValue(with)},
    });
    const AXResult<AXAttributeValue> result =
        element->copyParameterizedAttributeValue(QStringLiteral("AXReplaceRangeWithText"), parameter);
    if (!result.ok()) {
        return answerTo(result.error);
    }
    // A call can succeed and still return something that says neither yes nor no; that counts as
    // refused, as does a plain false.
    const AXAttributeValue::Kind kind = result.value.kind();
    if (kind != AXAttributeValue::Kind::boolean && kind != AXAttributeValue::Kind::integer &&
        kind != AXAttributeValue::Kind::real) {
        return Answer::refused;
    }
    return result.value.boolean().value_or(false) ? Answer::done : Answer::refused;
}

// Splices the new text into a copy of the value and sets it in one call. Each test before that
// call refuses without having changed the field.
Answer replaceWholeValue(TextRange range, const QString& expecting, const QString& with,
                         const AXElement& element, const AppRef& app) {
    if (!AX::isSettable(element, AXAttributeName::value)) {
        return Answer::refused;
    }
    std::optional<QString> value;
    try {
        value = AX::attribute<std::optional<QString>>(element, AXAttributeName::value);
    } catch (const AXAttributeError&) {
        return Answer::refused;
    }
    if (!value || value->size() > wholeValueLimit) {
        return Answer::refused;
    }
    // Subtracting instead of adding location and length cannot overflow, as the location is
    // already known to lie within the value. For a value of 10 units, location 8 allows a length
    // of 2 at most.
    if (range.location < 0 || range.length < 0 || range.location > value->size() ||
        range.length > value->size() - range.location) {
        return Answer::refused;
    }
    // Ranges may leave out separators that the value holds, so the same position can mean another
    // place here; this comparison also refuses when the two do not line up.
    if (value->mid(range.location, range.length) != expecting) {
        return Answer::refused;
    }
    if (Unicode::containsNewline(*value) || Unicode::containsNewline(with)) {
        return Answer::refused;
    }
    // One match anywhere in the value refuses the write, even outside the range, because the whole
    // value would be set anew.
    if (TextDiff::protectedPattern().contains(*value)) {
        return Answer::refused;
    }
    QString replaced = *value;
    replaced.replace(range.location, range.length, with);
    qCInfo(Log::textAccess, "Replacing the whole value atomically in %s", qUtf8Printable(bundleName(app)));
    const AXError error = element->setAttributeValue(AXAttributeName::value, AXAttributeValue(replaced));
    return error == AXError::success ? Answer::done : answerTo(error);
}

// Returns true when a refocus was attempted, not when it worked: the result of setting the
// attribute is not looked at. An element that does not report its focus is left alone.
Task<bool> refocusIfNeeded(Clock& clock, const Accessibility& accessibility, AXElement element, AppRef app) {
    const bool refocused = co_await accessibilityCall(accessibility, [&] {
        const std::optional<bool> focused = AX::attributeIfPresent<bool>(element, AXAttributeName::focused);
        if (!focused || *focused) {
            return false;
        }
        qCInfo(Log::textAccess, "Element in %s lost focus; refocusing through Accessibility",
               qUtf8Printable(bundleName(app)));
        element->setAttributeValue(AXAttributeName::focused, AXAttributeValue(true));
        return true;
    });
    if (!refocused) {
        co_return false;
    }
    try {
        co_await sleepFor(clock, refocusWait);
    } catch (const CancellationError&) {
        // A cancelled wait only ends early; the caller sees the cancellation at its next test.
    }
    co_return true;
}

// Needs both the application in front and the element focused within it; a focus that cannot be
// found counts as not held.
bool holdsFocus(const Platform& platform, const AppRef& app, const AXElement& element) {
    const AppRef front = platform.workspace.frontmostApplication();
    if (!app || !front || front->processIdentifier() != app->processIdentifier()) {
        return false;
    }
    try {
        return sameElement(AXTextProvider::focusedElement(platform.accessibility, app), element);
    } catch (const TextAccessError&) {
        return false;
    }
}

Anchored anchored(TextRange range, const QString& expected, const QString& replacement,
                  const AXElement& element) {
    return anchoredWithin(range, expected, replacement, element, std::nullopt)
        .value_or(Anchored{range, expected, replacement});
}

// Adds one neighbouring unit to the range and to both texts, preferring the one before. Inserting
// "x" at {5, 0} after an "a" becomes {4, 1}, "a" to "ax". Gives nothing when no neighbour serves
// and a separator at an edge leaves the side open.
std::optional<Anchored> anchoredWithin(TextRange range, const QString& expected, const QString& replacement,
                                       const AXElement& element, std::optional<TextRange> span) {
    const qsizetype l = range.location;
    const qsizetype n = range.length;
    // Where the value holds a separator that ranges do not count, a position of the range text
    // stands for both sides of it: a neighbour across it would carry the edit to the wrong side,
    // unless the caller's own stretch holds that neighbour and so fixes the side.
    const std::optional<AXTextProjection> projection = AXTextProvider::textProjection(element);
    const auto across = [&](qsizetype edge, qsizetype neighbour) {
        const bool inSpan = span && span->contains(neighbour);
        return !inSpan && projection && projection->hasValueOnlySeparatorAt(edge);
    };
    if (l >= 1 && !across(l, l - 1)) {
        if (const std::optional<QChar> before = anchorUnit({l - 1, 1}, element)) {
            return Anchored{{l - 1, n + 1}, *before + expected, *before + replacement};
        }
    }
    // The range end is exclusive, so the same number is both the edge and the unit just after it.
    if (!across(l + n, l + n)) {
        if (const std::optional<QChar> after = anchorUnit({l + n, 1}, element)) {
            return Anchored{{l, n + 1}, expected + *after, replacement + *after};
        }
    }
    if (projection &&
        (projection->hasValueOnlySeparatorAt(l) || projection->hasValueOnlySeparatorAt(l + n))) {
        return std::nullopt;
    }
    // No usable neighbour, but no uncounted separator at either edge: the plain range is
    // unambiguous.
    return Anchored{range, expected, replacement};
}

} // namespace tazel::WritePrimitives
