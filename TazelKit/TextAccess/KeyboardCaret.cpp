#include "TazelKit/TextAccess/KeyboardCaret.h"

#include "TazelKit/Support/Async/Async.h"
#include "TazelKit/Support/Unicode.h"
#include "TazelKit/TextAccess/AXAttributes.h"
#include "TazelKit/TextAccess/AXTextProvider.h"
#include "TazelKit/TextAccess/KeyCode.h"
#include "TazelKit/TextAccess/WritePrimitives.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <chrono>

namespace tazel {

namespace {

using namespace std::chrono_literals;

constexpr int readingLimit = 12;
constexpr auto readingInterval = 5ms;

// The key press that puts the caret on the target: an arrow after selecting the neighbouring
// character (the anchor), or Command-Up/Down at the ends of the text.
struct CaretMove {
    quint16 key = 0;
    bool edge = false;
    TextRange anchor;

    // Where an arrow that collapsed the anchor the wrong way leaves the caret.
    qsizetype farEnd() const { return key == KeyCode::rightArrow ? anchor.location : anchor.end(); }
    quint16 oppositeKey() const {
        return key == KeyCode::rightArrow ? KeyCode::leftArrow : KeyCode::rightArrow;
    }
};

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
    finder.setPosition(at);
    const qsizetype nextEnd = finder.toNextBoundary();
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
    const Platform& platform;
    Clock& clock;
    const AppRef& app;
    const AXElement& element;
    const std::function<bool()>& shouldContinue;
    const std::function<bool(TextRange)>& ownsSelection;
    QString captured;
    QString rangeText;

    bool holdsFocus() const { return WritePrimitives::holdsFocus(platform, app, element); }
    bool canRestore() const { return shouldContinue() && holdsFocus(); }
    bool valueUnchanged() const {
        return AX::attributeIfPresent<QString>(element, AXAttributeName::value) == captured;
    }
    bool inPlace() const { return holdsFocus() && valueUnchanged(); }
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
    co_return call.shouldContinue();
}

// Selects the anchor through Accessibility and answers whether the editor shows it selected.
Task<bool> selectAnchor(const CaretCall& call, TextRange anchor) {
    if (!call.canRestore()) {
        co_return false;
    }
    const std::optional<TextRange> before = AX::selectedTextRange(call.element);
    if (!before || AX::setSelectedTextRange(call.element, anchor) != AXError::success) {
        co_return false;
    }
    if (!call.shouldContinue()) {
        co_return false;
    }
    const QString anchorText = call.rangeText.mid(anchor.location, anchor.length);
    for (int reading = 1;; ++reading) {
        if (!co_await mayReadAgain(call, reading) || !call.inPlace()) {
            co_return false;
        }
        const std::optional<TextRange> selection = AX::selectedTextRange(call.element);
        if (!selection) {
            co_return false;
        }
        if (*selection == anchor) {
            if (AX::attributeIfPresent<QString>(call.element, AXAttributeName::selectedText) == anchorText) {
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
    if (!move->edge && !co_await selectAnchor(call, move->anchor)) {
        co_return false;
    }
    if (!call.canRestore() || !call.valueUnchanged()) {
        co_return false;
    }
    keystrokes.post(move->key, move->edge ? EventFlags(EventFlag::command) : EventFlags(0));
    if (!call.shouldContinue()) {
        co_return false;
    }
    bool triedOpposite = false;
    for (int reading = 1;; ++reading) {
        if (!co_await mayReadAgain(call, reading) || !call.inPlace()) {
            co_return false;
        }
        const std::optional<TextRange> selection = AX::selectedTextRange(call.element);
        if (selection && selection->length == 0 && selection->location == at) {
            co_return true;
        }
        if (!move->edge && !triedOpposite && selection && selection->length == 0 &&
            selection->location == move->farEnd()) {
            if (!co_await selectAnchor(call, move->anchor)) {
                co_return false;
            }
            if (!call.shouldContinue() || !call.inPlace()) {
                co_return false;
            }
            keystrokes.post(move->oppositeKey(), 0);
            triedOpposite = true;
        }
    }
}

} // namespace

Task<bool> KeyboardCaret::restore(qsizetype at, AXElement element, qint32 appPID,
                                  std::function<bool()> shouldContinue,
                                  std::function<bool(TextRange)> ownsSelection) const {
    const AppRef app = platform_.workspace.runningApplication(appPID);
    if (!app) {
        co_return false;
    }
    CaretCall call{platform_, clock_, app, element, shouldContinue, ownsSelection, {}, {}};
    if (!call.canRestore()) {
        co_return false;
    }
    const std::optional<TextRange> selection = AX::selectedTextRange(element);
    if (!selection || !ownsSelection(*selection)) {
        co_return false;
    }
    const std::optional<QString> value = AX::attributeIfPresent<QString>(element, AXAttributeName::value);
    const std::optional<AXTextProjection> projection =
        value ? AXTextProvider::textProjection(element) : std::nullopt;
    if (!projection || projection->value != *value) {
        co_return false;
    }
    call.captured = *value;
    call.rangeText = projection->rangeText;
    if (at < 0 || at > call.rangeText.size()) {
        co_return false;
    }
    try {
        co_return co_await placeCaret(call, at, keystrokes_);
    } catch (const CancellationError&) {
        co_return false;
    }
}

} // namespace tazel
