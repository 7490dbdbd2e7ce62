/*
 * Models a text field as plain text, a selection and pieces of text that appear only in the
 * reported value, and answers accessibility reads and writes about them. Ranges and offsets count
 * UTF-16 units of the plain text, not of value(). Key presses edit through replace, typeText, undo
 * and setSelection at once, while accessibility writes go through landLater or later, which may
 * postpone them by a delay of the owning application. Undoable edits save a snapshot before they
 * change anything, and notifications go out after the new state is in place.
 */
#include "Platform/Simulated/SimulatedTextElement.h"

#include "Platform/Simulated/SimulatedDesktop.h"

#include <algorithm>

namespace tazel {

namespace {

const QString valueChanged = QStringLiteral("AXValueChanged");
const QString selectionChanged = QStringLiteral("AXSelectedTextChanged");

// Where a position ends up after (location, length) was replaced by `inserted` units.
qsizetype mapPosition(qsizetype position, TextRange range, qsizetype inserted) {
    // Replacing {2, 3} with 5 units leaves position 2 alone, moves 7 to 9, and sends 4, which lay
    // inside, to 7, the end of the new text. For a pure insertion, a position at the insertion
    // point stays before it, because this test comes first.
    if (position <= range.location) {
        return position;
    }
    if (position >= range.end()) {
        return position + inserted - range.length;
    }
    return range.location + inserted;
}

} // namespace

// The caret starts at the end of the text. Its position is taken from text_, since the parameter
// has been moved from by then, so text_ must stay declared before selection_.
SimulatedTextElement::SimulatedTextElement(SimulatedDesktop& desktop, QString role, QString text)
    : SimulatedElement(desktop, std::move(role))
    , text_(std::move(text))
    , selection_{text_.size(), 0} {
}

// Weaves the extra pieces into the plain text: "abcd" with "X" at offset 2 reads "abXcd". Each
// pass copies the text between the previous offset and this one, so valueOnly_ must be sorted by
// offset.
QString SimulatedTextElement::value() const {
    QString result;
    qsizetype copied = 0;
    for (const ValueOnlyText& extra : valueOnly_) {
        result += text_.mid(copied, extra.offset - copied);
        result += extra.text;
        copied = extra.offset;
    }
    result += text_.mid(copied);
    return result;
}

// Saves no snapshot and keeps undoStack_, so a later undo goes back to the last saved state, not
// to the text this call replaced.
void SimulatedTextElement::setText(const QString& text) {
    text_ = text;
    valueOnly_.clear();
    selection_ = {text_.size(), 0};
    notifyText(valueChanged);
}

void SimulatedTextElement::setSelection(TextRange selection) {
    // The location is clamped first because the room left for the length depends on it. In a text
    // of 5 units, {3, 10} becomes {3, 2} and {9, 1} becomes {5, 0}.
    const qsizetype location = std::clamp<qsizetype>(selection.location, 0, text_.size());
    const qsizetype length = std::clamp<qsizetype>(selection.length, 0, text_.size() - location);
    changeSelection({location, length});
}

void SimulatedTextElement::changeSelection(TextRange selection) {
    // Setting the same selection again posts no notification.
    if (selection == selection_) {
        return;
    }
    selection_ = selection;
    notifyText(selectionChanged);
}

void SimulatedTextElement::insertValueOnlyText(qsizetype offset, const QString& text) {
    const ValueOnlyText extra{std::clamp<qsizetype>(offset, 0, text_.size()), text};
    // Searching for the first larger offset keeps the list sorted, as value() needs, and puts
    // pieces with equal offsets in the order they were added.
    const auto at =
        std::upper_bound(valueOnly_.begin(), valueOnly_.end(), extra.offset,
                         [](qsizetype value, const ValueOnlyText& entry) { return value < entry.offset; });
    valueOnly_.insert(at, extra);
}

// Also overwrites the subrole: switching secure off clears it, even one set by other means.
void SimulatedTextElement::setSecure(bool secure) {
    secure_ = secure;
    setSubrole(secure ? std::optional<QString>(QStringLiteral("AXSecureTextField")) : std::nullopt);
}

void SimulatedTextElement::setLayout(QPointF origin, double advance, double lineHeight) {
    origin_ = origin;
    advance_ = advance;
    lineHeight_ = lineHeight;
}

// Comparing the length with the room left avoids adding location and length, which could overflow
// for huge values from a caller.
bool SimulatedTextElement::validRange(TextRange range) const {
    return range.location >= 0 && range.length >= 0 && range.location <= text_.size() &&
           range.length <= text_.size() - range.location;
}

std::optional<QRectF> SimulatedTextElement::boundsFor(TextRange range) const {
    // A provider gets the range as it came, before any check against the text.
    if (boundsProvider_) {
        return boundsProvider_(range);
    }
    if (!validRange(range)) {
        return std::nullopt;
    }
    const auto caret = [this](qsizetype position) {
        const qsizetype line = text_.left(position).count(QLatin1Char('\n'));
        const qsizetype lineStart = text_.lastIndexOf(QLatin1Char('\n'), position - 1) + 1;
        return QRectF(origin_.x() + double(position - lineStart) * advance_,
                      origin_.y() + double(line) * lineHeight_, 1, lineHeight_);
    };
    const QRectF start = caret(range.location);
    if (range.length == 0) {
        return start;
    }
    const QRectF end = caret(range.end());
    // On one line the rectangle runs from the start caret to the end caret. Across lines it is
    // just the box around both carets, so the lengths of the lines between do not count.
    if (start.top() == end.top()) {
        return QRectF(start.left(), start.top(), end.left() - start.left(), lineHeight_);
    }
    return start.united(end);
}

// The common path for typing, deleting, pasting and accessibility replacements. A range that does
// not fit the text is ignored without a snapshot or notification, which also covers a postponed
// write whose range no longer fits when it lands.
void SimulatedTextElement::replace(TextRange range, const QString& replacement, bool undoable) {
    if (!validRange(range)) {
        return;
    }
    if (undoable) {
        undoStack_.push_back({text_, valueOnly_, selection_});
    }
    text_.replace(range.location, range.length, replacement);
    const qsizetype inserted = replacement.size();
    std::vector<ValueOnlyText> kept;
    for (ValueOnlyText extra : valueOnly_) {
        // Pieces strictly inside the range go; those on its edges stay, and mapPosition moves them
        // if needed.
        if (extra.offset > range.location && extra.offset < range.end()) {
            continue; // its neighbours were replaced
        }
        extra.offset = mapPosition(extra.offset, range, inserted);
        kept.push_back(extra);
    }
    valueOnly_ = std::move(kept);
    const TextRange before = selection_;
    const bool wasSelected = before == range && range.length > 0;
    // A replaced selection, or a caret at the start of the range, ends up after the new text:
    // inserting 2 units at caret 3 gives 5, where mapPosition would leave 3. Any other selection
    // has both ends mapped.
    if (wasSelected || (before.isEmpty() && before.location == range.location)) {
        selection_ = {range.location + inserted, 0};
    } else {
        const qsizetype start = mapPosition(before.location, range, inserted);
        const qsizetype end = mapPosition(before.end(), range, inserted);
        selection_ = {start, end - start};
    }
    notifyText(valueChanged);
    // The selection is reported only if it really moved, unlike in replaceValue and undo, which
    // post both notifications regardless.
    if (selection_ != before) {
        notifyText(selectionChanged);
    }
}

// Replaces everything and discards the value-only pieces. The snapshot includes them, so undoing
// brings them back as well.
void SimulatedTextElement::replaceValue(const QString& value, bool undoable) {
    if (undoable) {
        undoStack_.push_back({text_, valueOnly_, selection_});
    }
    text_ = value;
    valueOnly_.clear();
    selection_ = {text_.size(), 0};
    notifyText(valueChanged);
    notifyText(selectionChanged);
}

bool SimulatedTextElement::undo() {
    if (undoStack_.empty()) {
        return false;
    }
    Snapshot last = std::move(undoStack_.back());
    // The snapshot leaves the stack before the notifications go out, so an observer that calls
    // undo again gets the next older state.
    undoStack_.pop_back();
    text_ = std::move(last.text);
    valueOnly_ = std::move(last.valueOnly);
    selection_ = last.selection;
    notifyText(valueChanged);
    notifyText(selectionChanged);
    return true;
}

void SimulatedTextElement::typeText(const QString& text) {
    // Each call is one undo step, however long the text.
    replace(selection_, text, true);
}

void SimulatedTextElement::landLater(std::function<void()> change) {
    const auto owner = app();
    later(owner ? owner->quirks.valueUpdateDelay : 0, std::move(change));
}

void SimulatedTextElement::later(double delay, std::function<void()> change) {
    // Without a delay the change is done before the caller gets its answer, so the next read
    // already shows it.
    if (delay <= 0) {
        change();
        return;
    }
    std::weak_ptr<SimulatedElement> weak = weak_from_this();
    desktop().schedule(delay, [weak, change = std::move(change)] {
        // The changes capture a bare `this`, so a postponed one may run only while the element
        // still exists.
        if (weak.lock()) {
            change();
        }
    });
}

// A marker is the element's id and an offset as text: element 7 at offset 3 gives "7:3". It does
// not follow later edits.
AXTextMarker SimulatedTextElement::marker(qsizetype offset) const {
    return {QByteArray::number(id()) + ':' + QByteArray::number(offset)};
}

std::optional<qsizetype> SimulatedTextElement::offset(const AXTextMarker& marker) const {
    const QList<QByteArray> parts = marker.data.split(':');
    bool okId = false;
    bool okOffset = false;
    // The size test must come first, because it guards the access to parts[0]. Markers of other
    // elements are turned down here, and offsets beyond the present text below.
    if (parts.size() != 2 || parts[0].toULongLong(&okId) != id() || !okId) {
        return std::nullopt;
    }
    const qsizetype value = parts[1].toLongLong(&okOffset);
    if (!okOffset || value < 0 || value > text_.size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<TextRange> SimulatedTextElement::range(const AXTextMarkerRange& markers) const {
    const auto start = offset(markers.start);
    const auto end = offset(markers.end);
    // Markers in reverse order are rejected, not swapped; two equal ones give an empty range.
    if (!start || !end || *end < *start) {
        return std::nullopt;
    }
    return TextRange{*start, *end - *start};
}

void SimulatedTextElement::notifyText(const QString& notification) {
    const auto owner = app();
    // This quirk silences selection notifications as well as value ones. An element without an
    // application still notifies.
    if (owner && owner->quirks.postsNoValueNotifications) {
        return;
    }
    desktop().accessibility().notify(shared_from_this(), notification);
}

QSizeF SimulatedTextElement::layoutSize() const {
    qsizetype longest = 0;
    const QStringList lines = text_.split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        longest = std::max(longest, line.size());
    }
    // The extra column leaves room after the longest line. Empty text still splits into one empty
    // line, so the size is one column by one line.
    return QSizeF(double(longest + 1) * advance_, double(lines.size()) * lineHeight_);
}

// A failure means the attribute is known but has no value now; std::nullopt means this class does
// not know it.
std::optional<AXResult<AXAttributeValue>> SimulatedTextElement::readOwn(const QString& name) {
    using Result = AXResult<AXAttributeValue>;
    if (name == QLatin1String("AXValue")) {
        if (secure_) {
            return Result::failure(AXError::noValue);
        }
        return Result{AXError::success, value()};
    }
    if (name == QLatin1String("AXSelectedText")) {
        if (secure_) {
            return Result::failure(AXError::noValue);
        }
        const auto owner = app();
        // An empty string is reported as a success until a write of true to AXFocused has set
        // refocused_.
        if (owner && owner->quirks.showsSelectedTextOnlyAfterRefocus && !refocused_) {
            return Result{AXError::success, QString()};
        }
        return Result{AXError::success, text_.mid(selection_.location, selection_.length)};
    }
    if (name == QLatin1String("AXSelectedTextRange")) {
        if (!reportsSelection_) {
            return Result::failure(AXError::noValue);
        }
        return Result{AXError::success, selection_};
    }
    if (name == QLatin1String("AXNumberOfCharacters")) {
        // Counts value(), so value-only pieces are included: "abcd" with an extra "X" gives 5,
        // while the end text marker stays at offset 4.
        return Result{AXError::success, qint64(value().size())};
    }
    if (name == QLatin1String("AXPosition")) {
        return Result{AXError::success, origin_};
    }
    if (name == QLatin1String("AXSize")) {
        return Result{AXError::success, layoutSize()};
    }
    if (name == QLatin1String("AXPlaceholderValue")) {
        if (!placeholder_) {
            return Result::failure(AXError::noValue);
        }
        return Result{AXError::success, *placeholder_};
    }
    if (supportsTextMarkers_) {
        if (name == QLatin1String("AXStartTextMarker")) {
            return Result{AXError::success, marker(0)};
        }
        if (name == QLatin1String("AXEndTextMarker")) {
            return Result{AXError::success, marker(text_.size())};
        }
        if (name == QLatin1String("AXSelectedTextMarkerRange")) {
            return Result{AXError::success,
                          AXTextMarkerRange{marker(selection_.location), marker(selection_.end())}};
        }
    }
    return std::nullopt;
}

// Writes that a quirk ignores still answer success, as do postponed ones, so a caller must read
// back to learn whether the text changed.
std::optional<AXError> SimulatedTextElement::writeOwn(const QString& name, const AXAttributeValue& value) {
    const auto owner = app();
    const SimulatedApp::Quirks quirks = owner ? owner->quirks : SimulatedApp::Quirks{};
    if (name == QLatin1String("AXValue")) {
        const auto text = value.string();
        if (!editable_ || secure_) {
            return AXError::attributeUnsupported;
        }
        if (!text) {
            return AXError::illegalArgument;
        }
        if (!quirks.ignoresValueWrites) {
            landLater([this, text = *text] { replaceValue(text, true); });
        }
        return AXError::success;
    }
    if (name == QLatin1String("AXSelectedText")) {
        const auto text = value.string();
        if (!editable_) {
            return AXError::attributeUnsupported;
        }
        if (!text) {
            return AXError::illegalArgument;
        }
        if (!quirks.ignoresSelectedTextWrites) {
            // The range is fixed when the write is made, so a delayed write replaces what was
            // selected then, even if the selection has moved since.
            const TextRange at = selection_;
            landLater([this, at, text = *text] { replace(at, text, true); });
        }
        return AXError::success;
    }
    if (name == QLatin1String("AXSelectedTextRange")) {
        const auto range = value.range();
        if (!range || range->location < 0 || range->length < 0) {
            return AXError::illegalArgument;
        }
        const bool ignored = quirks.ignoresAccessibilityCaret ||
                             (quirks.ignoresCollapsedAccessibilityCaret && range->length == 0);
        if (!ignored) {
            // Waits as long as key presses do, not as long as value writes. A range past the end
            // of the text is accepted and clamped by setSelection when it lands.
            later(quirks.keyDelay, [this, at = *range] { setSelection(at); });
        }
        return AXError::success;
    }
    if (name == QLatin1String("AXFocused") && value.boolean() == true) {
        // Only noted here: the method goes on to answer std::nullopt, so this class does not claim
        // the write.
        refocused_ = true;
    }
    return std::nullopt;
}

// Must agree with the checks in writeOwn: a secure field refuses a new AXValue but, while
// editable, still takes AXSelectedText.
std::optional<bool> SimulatedTextElement::isSettableOwn(const QString& name) {
    if (name == QLatin1String("AXValue")) {
        return editable_ && !secure_;
    }
    if (name == QLatin1String("AXSelectedText")) {
        return editable_;
    }
    if (name == QLatin1String("AXSelectedTextRange")) {
        return true;
    }
    return std::nullopt;
}

QStringList SimulatedTextElement::ownAttributeNames() const {
    QStringList names{QStringLiteral("AXValue"), QStringLiteral("AXSelectedText"),
                      QStringLiteral("AXNumberOfCharacters"), QStringLiteral("AXPosition"),
                      QStringLiteral("AXSize")};
    // Optional names are listed under the same flags that readOwn checks, so the two must change
    // together.
    if (reportsSelection_) {
        names.append(QStringLiteral("AXSelectedTextRange"));
    }
    if (placeholder_) {
        names.append(QStringLiteral("AXPlaceholderValue"));
    }
    if (supportsTextMarkers_) {
        names << QStringLiteral("AXStartTextMarker") << QStringLiteral("AXEndTextMarker")
              << QStringLiteral("AXSelectedTextMarkerRange");
    }
    return names;
}

std::optional<AXResult<AXAttributeValue>>
SimulatedTextElement::readParameterizedOwn(const QString& name, const AXAttributeValue& parameter) {
    using Result = AXResult<AXAttributeValue>;
    const auto owner = app();
    const SimulatedApp::Quirks quirks = owner ? owner->quirks : SimulatedApp::Quirks{};
    // When a quirk takes this attribute away, the name falls through to std::nullopt, as an
    // unknown one does.
    if (name == QLatin1String("AXStringForRange") && !quirks.lacksStringForRange) {
        const auto range = parameter.range();
        if (!range || !validRange(*range)) {
            return Result::failure(AXError::illegalArgument);
        }
        return Result{AXError::success, text_.mid(range->location, range->length)};
    }
    if (name == QLatin1String("AXBoundsForRange")) {
        const auto range = parameter.range();
        if (!range) {
            return Result::failure(AXError::illegalArgument);
        }
        if (const auto bounds = boundsFor(*range)) {
            return Result{AXError::success, *bounds};
        }
        return Result::failure(AXError::noValue);
    }
    if (name == QLatin1String("AXReplaceRangeWithText") && !quirks.lacksRangeReplacement) {
        const auto* entries = parameter.dictionary();
        const QString rangeKey = QStringLiteral("AXReplacementRange");
        const QString textKey = QStringLiteral("AXReplacementText");
        if (!entries || !entries->contains(rangeKey) || !entries->contains(textKey)) {
            return Result::failure(AXError::illegalArgument);
        }
        const auto range = entries->at(rangeKey).range();
        const auto text = entries->at(textKey).string();
        // Checked against the text as it is now; replace checks the range again when a delayed
        // change lands.
        if (!range || !text || !validRange(*range) || !editable_) {
            return Result::failure(AXError::illegalArgument);
        }
        if (!quirks.ignoresRangeReplacement) {
            landLater([this, range = *range, text = *text] {
                const TextRange before = selection_;
                replace(range, text, true);
                // With the caret at 3, inserting 2 units at {3, 0} makes replace move the caret to
                // 5, and this puts it back to 3. Observers may therefore see the selection change
                // twice.
                if (before.isEmpty() && before.location == range.location && range.length == 0) {
                    setSelection(
                        {before.location, 0}); // an insertion at the caret leaves the caret before it
                }
            });
        }
        return Result{AXError::success, true};
    }
    if (supportsTextMarkers_) {
        if (name == QLatin1String("AXLengthForTextMarkerRange")) {
            const auto markers = parameter.textMarkerRange();
            // `this->` is needed because the local variable being declared hides the method of the
            // same name.
            const auto range = markers ? this->range(*markers) : std::nullopt;
            if (!range) {
                return Result::failure(AXError::illegalArgument);
            }
            return Result{AXError::success, qint64(range->length)};
        }
        if (name == QLatin1String("AXBoundsForTextMarkerRange")) {
            const auto markers = parameter.textMarkerRange();
            const auto range = markers ? this->range(*markers) : std::nullopt;
            // Bounds that cannot be found count as a bad argument here, whereas AXBoundsForRange
            // answers noValue.
            const auto bounds = range ? boundsFor(*range) : std::nullopt;
            if (!bounds) {
                return Result::failure(AXError::illegalArgument);
            }
            return Result{AXError::success, *bounds};
        }
    }
    return std::nullopt;
}

// Follows the quirks and the marker flag that readParameterizedOwn tests, so a name is listed when
// that method would handle it.
QStringList SimulatedTextElement::ownParameterizedAttributeNames() const {
    const auto owner = app();
    const SimulatedApp::Quirks quirks = owner ? owner->quirks : SimulatedApp::Quirks{};
    QStringList names{QStringLiteral("AXBoundsForRange")};
    if (!quirks.lacksStringForRange) {
        names.append(QStringLiteral("AXStringForRange"));
    }
    if (!quirks.lacksRangeReplacement) {
        names.append(QStringLiteral("AXReplaceRangeWithText"));
    }
    if (supportsTextMarkers_) {
        names << QStringLiteral("AXLengthForTextMarkerRange") << QStringLiteral("AXBoundsForTextMarkerRange");
    }
    return names;
}

} // namespace tazel
