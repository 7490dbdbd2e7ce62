/*
 * Validates a captured text and selection once, then tells which part an edit would replace and
 * builds the edited text. The constructor is private and make checks the selection, so the other
 * methods cut and replace without testing bounds again. replacingTarget gives nothing unless the
 * fresh snapshot matches the captured one.
 */
#include "TazelKit/Zub/FieldSnapshot.h"

#include "TazelKit/Support/Unicode.h"

namespace tazel {

namespace {

// Whether `index` falls between the two units of a character outside the basic plane.
bool splitsPair(const QString& text, qsizetype index) {
    return index > 0 && index < text.size() && Unicode::isHighSurrogate(text[index - 1].unicode()) &&
           Unicode::isLowSurrogate(text[index].unicode());
}

} // namespace

std::optional<FieldSnapshot> FieldSnapshot::make(FieldIdentity identity, QString text, TextRange selection,
                                                 std::uint64_t editRevision, std::uint64_t policyRevision) {
    // Testing the location first keeps the subtraction at zero or above, and subtracting avoids a
    // sum that could overflow. With 5 units, location 5 and length 0 pass as a caret at the end;
    // location 3 and length 3 fail, as 3 > 2.
    if (selection.location < 0 || selection.length < 0 || selection.location > text.size() ||
        selection.length > text.size() - selection.location || splitsPair(text, selection.location) ||
        splitsPair(text, selection.end())) {
        return std::nullopt;
    }
    return FieldSnapshot(identity, std::move(text), selection, editRevision, policyRevision);
}

TextRange FieldSnapshot::targetRange() const {
    return selection_.length >= 1 ? selection_ : TextRange{0, text_.size()};
}

QString FieldSnapshot::targetText() const {
    const TextRange range = targetRange();
    return text_.mid(range.location, range.length);
}

// Equal text is not enough: a changed revision fails the match too. The text, the longest
// comparison, comes last.
bool FieldSnapshot::matches(const FieldSnapshot& other) const {
    return identity_ == other.identity_ && selection_ == other.selection_ &&
           editRevision_ == other.editRevision_ && policyRevision_ == other.policyRevision_ &&
           text_ == other.text_;
}

std::optional<QString> FieldSnapshot::replacingTarget(const QString& replacement,
                                                      const FieldSnapshot& current) const {
    if (!matches(current)) {
        return std::nullopt;
    }
    const TextRange range = targetRange();
    QString replaced = text_;
    replaced.replace(range.location, range.length, replacement);
    return replaced;
}

} // namespace tazel
