/*
 * Places the caret at an offset with a key press and confirms it by reading the selection back.
 * The field's text is captured first, then a key is chosen; for an arrow, a character next to the
 * target is selected so that the key collapses that selection onto the target. Short polling loops
 * wait for the editor to show each step. Around these steps the caller's test, the focus and the
 * unchanged value are checked again, and a failed check ends the attempt with false.
 */
#include "TazelKit/TextAccess/KeyboardCaret.h"

#include "TazelKit/Support/Async/Async.h"
#include "TazelKit/Support/Unicode.h"
#include "TazelKit/TextAccess/AXAttributes.h"
#include "TazelKit/TextAccess/AXTextProvider.h"
#include "TazelKit/TextAccess/AccessibilityCall.h"
#include "TazelKit/TextAccess/KeyCode.h"
#include "TazelKit/TextAccess/WritePrimitives.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <chrono>

namespace tazel {

namespace {

using namespace std::chrono_literals;

// Twelve readings have eleven pauses between them, so a change gets at least 55 ms to show before
// a loop gives up.
constexpr int readingLimit = 12;
constexpr auto readingInterval = 5ms;

// The key press that puts the caret on the target: an arrow after selecting the neighbouring
// character (the anchor), or Command-Up/Down at the ends of the text.
struct CaretMove {
    quint16 key = 0;
    bool edge = false;
    // Lies directly beside the target and is unused for an edge move. For target 5 it can be {4,
    // 1} with the right arrow or {5, 1} with the left arrow.
    TextRange anchor;

    // Where an arrow that collapsed the anchor the wrong way leaves the caret.
    qsizetype farEnd() const { return key == KeyCode::rightArrow ? anchor.location : anchor.end(); }
    quint16 oppositeKey() const {
        return key == KeyCode::rightArrow ? KeyCode::leftArrow : KeyCode::rightArrow;
    }
};

// Expects `at` within the text, both ends included, which `restore` has checked. Empty text takes
// the first branch.
std::optional<CaretMove> chooseMove(const QString& rangeText, qsizetype at) {
    if (at == 0) {
        return CaretMove{KeyCode::upArrow, true, {}};
    }
    if (at == rangeText.size()) {
        return CaretMove{KeyCode::downArrow, true, {}};
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, rangeText);
    finder.setPosition(at);
    if (!finder.isAtBoundary()) {
        return std::nullopt; // inside one composed character
    }
    const qsizetype previousStart = finder.toPreviousBoundary();
    // The search for the previous boundary moved the finder, so it is set back before looking
    // forward.
    finder.setPosition(at);
    const qsizetype nextEnd = finder.toNextBoundary();
    // Newlines are not used as anchors. In "a\nb" with target 2, the newline before is passed over
    // and "b" is selected for a left arrow; between two newlines there is no move.
    if (previousStart >= 0 &&
        !Unicode::containsNewline(QStringView(rangeText).sliced(previousStart, at - previousStart))) {
        return CaretMove{KeyCode::rightArrow, false, {previousStart, at - previousStart}};
    }
    if (nextEnd > at && !Unicode::containsNewline(QStringView(rangeText).sliced(at, nextEnd - at))) {
        return CaretMove{KeyCode::leftArrow, false, {at, nextEnd - at}};
    }
    return std::nullopt;
}

// One call of the keyboard restoration: the target and what the field held when it started.
struct CaretCall {
    // These references point at parameters and locals of `restore`, whose coroutine frame stays
    // alive while it awaits the helpers.
    const Platform& platform;
    Clock& clock;
    const AppRef& app;
    const AXElement& element;
    const std::function<Task<bool>()>& shouldContinue;
    const std::function<bool(TextRange)>& ownsSelection;
    // Empty until `restore` has read the field, so `valueUnchanged` and `inPlace` have no meaning
    // before that.
    QString captured;
    QString rangeText;

    template <class Work>
    auto ax(Work work) const {
        return accessibilityCall(platform.accessibility, std::move(work));
    }
    bool holdsFocus() const { return WritePrimitives::holdsFocus(platform, app, element); }
    // A value that cannot be read differs from the captured text and so counts as changed.
    bool valueUnchanged() const {
        return AX::attributeIfPresent<QString>(element, AXAttributeName::value) == captured;
    }
    Task<bool> canRestore() const {
        const bool goesOn = co_await shouldContinue();
        if (!goesOn) {
            co_return false;
        }
        co_return co_await ax([this] { return holdsFocus(); });
    }
    Task<bool> inPlace() const {
        co_return co_await ax([this] { return holdsFocus() && valueUnchanged(); });
    }
    Task<std::optional<TextRange>> selection() const {
        co_return co_await ax([this] { return AX::selectedTextRange(element); });
    }
};

// Before every reading after the first: the reading budget, a 5 ms pause and the caller's test.
Task<bool> mayReadAgain(const CaretCall& call, int reading) {
    if (reading == 1) {
        co_return true;
    }
    if (reading > readingLimit) {
        co_return false;
    }
    co_await sleepFor(call.clock, readingInterval);
    const bool goesOn = co_await call.shouldContinue();
    co_return goesOn;
}

// `mayReadAgain`, and then whether the field is still in place for the reading.
Task<bool> readsInPlace(const CaretCall& call, int reading) {
    const bool mayRead = co_await mayReadAgain(call, reading);
    if (!mayRead) {
        co_return false;
    }
    co_return co_await call.inPlace();
}

// Selects the anchor through Accessibility and answers whether the editor shows it selected.
Task<bool> selectAnchor(const CaretCall& call, TextRange anchor) {
    const bool canRestore = co_await call.canRestore();
    if (!canRestore) {
        co_return false;
    }
    // Kept so that the polling below can tell an editor that still reports its old selection from
    // one whose selection was moved elsewhere.
    const std::optional<TextRange> before = co_await call.selection();
    if (!before) {
        co_return false;
    }
    const AXError selected = co_await call.ax([&] { return AX::setSelectedTextRange(call.element, anchor); });
    if (selected != AXError::success) {
        co_return false;
    }
    const bool goesOn = co_await call.shouldContinue();
    if (!goesOn) {
        co_return false;
    }
    const QString anchorText = call.rangeText.mid(anchor.location, anchor.length);
    for (int reading = 1;; ++reading) {
        const bool readsAgain = co_await readsInPlace(call, reading);
        if (!readsAgain) {
            co_return false;
        }
        // The range and its text are read in one call, and the text only when the range already
        // matches.
        const auto [selection, selectedText] = co_await call.ax([&] {
            const std::optional<TextRange> current = AX::selectedTextRange(call.element);
            return std::pair{current, current == anchor ? AX::attributeIfPresent<QString>(
                                                              call.element, AXAttributeName::selectedText)
                                                        : std::nullopt};
        });
        if (!selection) {
            co_return false;
        }
        // The anchor range alone is not enough: its text must match too, or the loop reads again.
        // The earlier selection, or one the caller owns, also means waiting; an unreadable
        // selection has already ended the attempt.
        if (*selection == anchor) {
            if (selectedText == anchorText) {
                co_return true;
            }
        } else if (!call.ownsSelection(*selection) && *selection != *before) {
            co_return false; // someone else moved the selection
        }
    }
}

Task<bool> placeCaret(CaretCall& call, qsizetype at, KeystrokeSender& keystrokes) {
    const std::optional<CaretMove> move = chooseMove(call.rangeText, at);
    if (!move) {
        co_return false;
    }
    // Command-Up and Command-Down do not depend on the current selection, so the edge moves need
    // no anchor.
    if (!move->edge) {
        const bool selected = co_await selectAnchor(call, move->anchor);
        if (!selected) {
            co_return false;
        }
    }
    const bool canRestore = co_await call.canRestore();
    if (!canRestore) {
        co_return false;
    }
    // The offset was worked out for the captured text, so the value is compared once more right
    // before the key is posted.
    const bool unchanged = co_await call.ax([&call] { return call.valueUnchanged(); });
    if (!unchanged) {
        co_return false;
    }
    // In "abc" with target 1 the anchor is {0, 1}, and a right arrow collapses it to 1.
    keystrokes.post(move->key, move->edge ? EventFlags(EventFlag::command) : EventFlags(0));
    const bool goesOn = co_await call.shouldContinue();
    if (!goesOn) {
        co_return false;
    }
    bool triedOpposite = false;
    for (int reading = 1;; ++reading) {
        const bool readsAgain = co_await readsInPlace(call, reading);
        if (!readsAgain) {
            co_return false;
        }
        const std::optional<TextRange> selection = co_await call.selection();
        // An empty selection is required, because an anchor that starts at the target has the same
        // location before the arrow takes effect.
        if (selection && selection->length == 0 && selection->location == at) {
            co_return true;
        }
        // The arrow collapsed the anchor to its other end, as can happen in right-to-left text:
        // with anchor {0, 1} and target 1 the caret reads 0. The anchor is selected again and the
        // opposite arrow posted, once only; the reading count of this loop goes on from where it
        // was.
        if (!move->edge && !triedOpposite && selection && selection->length == 0 &&
            selection->location == move->farEnd()) {
            const bool selected = co_await selectAnchor(call, move->anchor);
            if (!selected) {
                co_return false;
            }
            const bool stillGoesOn = co_await call.shouldContinue();
            if (!stillGoesOn) {
                co_return false;
            }
            const bool inPlace = co_await call.inPlace();
            if (!inPlace) {
                co_return false;
            }
            keystrokes.post(move->oppositeKey(), 0);
            triedOpposite = true;
        }
    }
}

} // namespace

Task<bool> KeyboardCaret::restore(qsizetype at, AXElement element, qint32 appPID,
                                  std::function<Task<bool>()> shouldContinue,
                                  std::function<bool(TextRange)> ownsSelection) const {
    const AppRef app = platform_.workspace.runningApplication(appPID);
    if (!app) {
        co_return false;
    }
    CaretCall call{platform_, clock_, app, element, shouldContinue, ownsSelection, {}, {}};
    const bool canRestore = co_await call.canRestore();
    if (!canRestore) {
        co_return false;
    }
    // Works only from a selection the caller recognises as its own, so a caret that the user has
    // placed elsewhere is left alone.
    const std::optional<TextRange> selection = co_await call.selection();
    if (!selection || !ownsSelection(*selection)) {
        co_return false;
    }
    const std::optional<AXTextProjection> projection = co_await call.ax([&] {
        const std::optional<QString> value = AX::attributeIfPresent<QString>(element, AXAttributeName::value);
        std::optional<AXTextProjection> found =
            value ? AXTextProvider::textProjection(element) : std::nullopt;
        // The value and the projection come from separate reads. When they disagree, the text
        // changed in between and offsets into it cannot be relied on.
        if (found && found->value != *value) {
            found.reset();
        }
        return found;
    });
    if (!projection) {
        co_return false;
    }
    call.captured = projection->value;
    call.rangeText = projection->rangeText;
    // The offset counts in the projection's range text, not in the raw value; the position after
    // the last character is allowed.
    if (at < 0 || at > call.rangeText.size()) {
        co_return false;
    }
    // A cancelled pause in one of the polling loops ends here as an ordinary failure.
    try {
        co_return co_await placeCaret(call, at, keystrokes_);
    } catch (const CancellationError&) {
        co_return false;
    }
}

} // namespace tazel
