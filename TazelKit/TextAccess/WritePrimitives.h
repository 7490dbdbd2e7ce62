#pragma once

#include "Platform/Platform.h"
#include "TazelKit/Support/Async/Clock.h"
#include "TazelKit/Support/Async/Task.h"

#include <QString>

#include <functional>
#include <optional>

namespace tazel {

// The small Accessibility jobs the write engine is built from: two ways of writing a range, the
// read-back that confirms a write, refocusing an element, and widening an empty edit. The plain
// functions make Accessibility calls on the calling thread (the engine runs them off the main
// thread, see accessibilityCall); the tasks make theirs through `accessibility` and wait in task
// sleeps that a cancelled task ends.
namespace WritePrimitives {

// How an application answered a write of its text: it took it, it refused it, or it did not answer
// in time (the write may still land).
enum class Answer { done, refused, unanswered };

// Reads the written stretch (`range`: its location and the length of `expected`) back until it
// reads `expected` followed by `tail` (and the value has `expectedTotalLength` units, when given)
// or `timeout` seconds on `clock` have passed; awaits `onVerified` just before answering true.
Task<bool> verifyWrite(Clock& clock, const Accessibility& accessibility, TextRange range, QString expected,
                       QString tail, std::optional<qsizetype> expectedTotalLength, AXElement element,
                       double timeout, std::function<Task<void>()> onVerified);
// Whether the element's value has the expected length; an unreadable value, or one that is not a
// string, does not count against it.
bool valueLengthAgrees(const AXElement& element, std::optional<qsizetype> expectedLength);
// The platform's direct range replacement: done when the platform reports it done.
Answer replaceRangeDirectly(TextRange range, const QString& with, const AXElement& element);
// Sets the whole value with `range` replaced, for short single-line values without protected
// spans; refused when a condition fails or the platform refuses.
Answer replaceWholeValue(TextRange range, const QString& expecting, const QString& with,
                         const AXElement& element, const AppRef& app);
// Gives the element the focus back when it reports that it lost it; true when it did.
Task<bool> refocusIfNeeded(Clock& clock, const Accessibility& accessibility, AXElement element, AppRef app);
// Whether the application is frontmost and its focused element is `element`; a failed lookup
// counts as not.
bool holdsFocus(const Platform& platform, const AppRef& app, const AXElement& element);

// A range and both texts widened by one unchanged neighbouring character of the field.
struct Anchored {
    TextRange range;
    QString expected;
    QString replacement;
    friend bool operator==(const Anchored&, const Anchored&) = default;
};
Anchored anchored(TextRange range, const QString& expected, const QString& replacement,
                  const AXElement& element);
// The same, never across a separator that exists only in the value unless the neighbour lies in
// `span` (the stretch the caller replaces); nothing when such a separator borders the edit and no
// neighbour can be taken.
std::optional<Anchored> anchoredWithin(TextRange range, const QString& expected, const QString& replacement,
                                       const AXElement& element, std::optional<TextRange> span);

} // namespace WritePrimitives

} // namespace tazel
