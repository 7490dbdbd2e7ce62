#include "TazelKit/TextAccess/WriteEngine.h"

#include "Platform/UserDefaults.h"
#include "TazelKit/Focus/TypingGuard.h"
#include "TazelKit/Support/Async/Async.h"
#include "TazelKit/Support/Log.h"
#include "TazelKit/TextAccess/AXAttributes.h"
#include "TazelKit/TextAccess/AXTextProvider.h"
#include "TazelKit/TextAccess/KeyboardCaret.h"
#include "TazelKit/TextAccess/SelectionPaste.h"
#include "TazelKit/TextAccess/WriteCall.h"
#include "TazelKit/TextAccess/WritePrimitives.h"

#include <algorithm>
#include <exception>

namespace tazel {

namespace {

using Answer = WritePrimitives::Answer;

constexpr qsizetype maximumTailLength = 8;
// How long each way of writing waits for the field to show the text, in seconds.
constexpr double directReplaceTimeout = 0.5;
constexpr double selectedTextTimeout = 0.25;
constexpr double wholeValueTimeout = 0.6;
constexpr double pasteTimeout = 0.8;
// A selected-text write that the field has not shown within its time-out while the range still
// reads the old text may be one that lands late: the field gets up to the paste's time-out in all
// to show it before the write counts as ignored.
constexpr double selectedTextLateWindow = pasteTimeout - selectedTextTimeout;
// The last read-back of a write that the application did not answer in time.
constexpr double unansweredTimeout = 0.5;

// Whether the write should first try the direct range replacement: where the backend replaces
// ranges of any editable text itself, whenever the element offers it; otherwise as the provider
// prefers. Only into plain text (the projection is asked last, as it is the dearest test).
bool triesDirectReplacement(const Platform& platform, const AXElement& element) {
    const bool preferred = platform.accessibility.replacesRangesInPlace()
                               ? AXTextProvider::offersRangeReplacement(element)
                               : AXTextProvider::prefersDirectReplace(element);
    if (!preferred) {
        return false;
    }
    const std::optional<AXTextProjection> projection = AXTextProvider::textProjection(element);
    return !projection || projection->isIdentity();
}

// Where the user's caret belongs once `range` is `newLength` long: where it stands as the write
// starts (`selection`), carried through the change, when it is a caret after the replaced text, or
// one before it that the caller also meant to leave before it; otherwise the caller's `caret`. The caller
// read its caret earlier, and a key of the user's that reached the application before the program heard it
// may have moved the caret since: that caret is not put back, or the user's next key would land before the
// last one.
qsizetype destinationAfter(TextRange range, qsizetype newLength, std::optional<TextRange> selection,
                           qsizetype caret) {
    if (!selection || selection->length != 0) {
        return caret;
    }
    const qsizetype users = selection->location;
    if (users >= range.end()) {
        return users + newLength - range.length;
    }
    if (users < range.location && caret < range.location) {
        return users;
    }
    return caret; // in or next to the replaced text, where the caller knows best
}

// What the start checks found, in the order they are made.
enum class StartCheck { passed, focusMoved, secureField, textChanged };

} // namespace

WriteEngine::WriteEngine(UserDefaults& defaults, Clock& clock) : defaults_(defaults), clock_(clock) {
}

WriteEngine::~WriteEngine() = default;

WriteEngine::Watch::Watch(WriteEngine& engine, KeyboardEvents& keyboard) : engine_(engine) {
    if (engine_.watchDepth_++ == 0) {
        engine_.keysAtWatchStart_ = engine_.keysSeen_;
        if (engine_.guardKeyboard_ != &keyboard) {
            engine_.guard_ = std::make_unique<TypingGuard>(keyboard, [&engine] { engine.userKeyDown(); });
            engine_.guardKeyboard_ = &keyboard;
        }
    }
    engine_.guard_->begin();
}

WriteEngine::Watch::~Watch() {
    engine_.guard_->end();
    --engine_.watchDepth_;
}

void WriteEngine::userKeyDown() {
    ++keysSeen_;
    interruptActiveWrite();
}

void WriteEngine::interruptActiveWrite() {
    if (active_) {
        active_->interrupt();
    }
}

void WriteEngine::publish(std::shared_ptr<ActiveWrite> write) {
    active_ = std::move(write);
}

void WriteEngine::withdraw(const std::shared_ptr<ActiveWrite>& write) {
    if (active_ == write) {
        active_.reset();
    }
}

bool WriteEngine::appIgnoresSelectedTextWrite(const QString& bundleIdentifier) const {
    return defaults_.stringArrayForKey(selectedTextWriteIgnoredAppsKey)
        .value_or(QStringList())
        .contains(bundleIdentifier);
}

void WriteEngine::rememberAppIgnoresSelectedTextWrite(const QString& bundleIdentifier) {
    QStringList apps = defaults_.stringArrayForKey(selectedTextWriteIgnoredAppsKey).value_or(QStringList());
    if (apps.contains(bundleIdentifier)) {
        return;
    }
    apps.append(bundleIdentifier);
    defaults_.set(selectedTextWriteIgnoredAppsKey, PlistValue(apps));
    qCInfo(Log::textAccess,
           "Remembering that %s ignores selected-text writes; using atomic writes there from now on",
           qUtf8Printable(bundleIdentifier));
}

bool WriteEngine::appIgnoresDirectReplace(const QString& bundleIdentifier) const {
    return directReplaceIgnoredApps_.contains(bundleIdentifier);
}

void WriteEngine::rememberAppIgnoresDirectReplace(const QString& bundleIdentifier) {
    directReplaceIgnoredApps_.insert(bundleIdentifier);
}

Task<void> WriteEngine::write(AXTextProvider& through, WriteRequest request, WriteOptions options) {
    using Case = TextAccessError::Case;
    co_await resumeOnMain();
    const Watch watch(*this, through.platform().keyboard);

    WriteCall call{std::move(request), through, *this, std::move(options)};
    const qint32 appPID = call.appPID;
    Workspace& workspace = through.platform().workspace;

    // Start checks: nothing is registered yet.
    call.app = workspace.runningApplication(appPID);
    if (!call.app) {
        throw TextAccessError(Case::focusChanged);
    }
    if (const AppRef front = workspace.frontmostApplication();
        front && front->processIdentifier() != appPID &&
        front->processIdentifier() != workspace.currentProcessId()) {
        throw TextAccessError(Case::focusChanged);
    }
    const StartCheck start = co_await call.ax([&call] {
        std::optional<AXElement> focused;
        try {
            focused = call.provider.focusedElement(call.app);
        } catch (const TextAccessError&) {
            // No focused element can be found: the test is skipped.
        }
        if (focused && !sameElement(*focused, call.element)) {
            return StartCheck::focusMoved;
        }
        if (AXTextProvider::isSecureField(call.element)) {
            return StartCheck::secureField;
        }
        return AXTextProvider::answeredString(call.range, call.element) == call.expecting
                   ? StartCheck::passed
                   : StartCheck::textChanged;
    });
    switch (start) {
    case StartCheck::focusMoved:
        throw TextAccessError(Case::focusChanged);
    case StartCheck::secureField:
        throw TextAccessError(Case::secureField);
    case StartCheck::textChanged:
        throw TextAccessError(Case::textChanged);
    case StartCheck::passed:
        break;
    }
    if (!call.options.shouldContinue || call.options.allowPasteFallback) {
        co_await WritePrimitives::refocusIfNeeded(clock_, through.platform().accessibility, call.element,
                                                  call.app);
    }
    const bool goesOn = co_await call.canContinue();
    if (!goesOn) {
        // A key of the user's in the field changes its text; it moves no focus.
        throw TextAccessError(call.interruptedByInput() ? Case::textChanged : Case::focusChanged);
    }
    const bool reads = co_await call.rangeReadsExpecting();
    if (!reads) {
        throw TextAccessError(Case::textChanged);
    }

    // Registration and measurements.
    call.newLength = call.with.size();
    const std::optional<TextRange> previousSelection =
        co_await call.ax([&call] { return AX::selectedTextRange(call.element); });
    if (call.options.caretFollowsUser) {
        call.caret = destinationAfter(call.range, call.newLength, previousSelection, call.caret);
    }
    const WriteRecovery recovery{call.range, call.newLength, previousSelection, call.caret};
    call.registration = std::make_shared<ActiveWrite>(call.element, call.expecting, call.with, recovery);
    publish(call.registration);

    co_await call.ax([&call] {
        std::optional<QString> value;
        try {
            value = AX::attribute<std::optional<QString>>(call.element, AXAttributeName::value);
        } catch (const AXAttributeError&) {
            value.reset();
        }
        if (value) {
            const qsizetype total = value->size();
            const qsizetype end = call.range.location + call.range.length;
            if (total - end >= 1) {
                call.tail =
                    AXTextProvider::string({end, std::min(total - end, maximumTailLength)}, call.element)
                        .value_or(QString());
            }
            call.expectedTotalLength = total - call.range.length + call.newLength;
        }
    });
    const std::optional<QString> identifier = call.app->bundleIdentifier();
    if (identifier && !identifier->isEmpty()) {
        call.learntName = identifier;
    }
    call.bundle = call.learntName.value_or(QStringLiteral("?"));

    std::exception_ptr failure;
    try {
        co_await runStrategies(call);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        try {
            const bool goesOn = co_await call.canContinue();
            if (goesOn) {
                co_await call.recover();
            }
        } catch (const Error&) {
            // The write's own error is the one to report.
        }
        withdraw(call.registration);
        std::rethrow_exception(failure);
    }
    withdraw(call.registration);
}

Task<void> WriteEngine::runStrategies(WriteCall& call) {
    const Platform& platform = call.provider.platform();

    // Strategy 1: the direct range replacement.
    const bool directReplaceKnownIgnored = call.learntName && appIgnoresDirectReplace(*call.learntName);
    bool triesDirect = false;
    if (!directReplaceKnownIgnored) {
        triesDirect = co_await call.ax([&] { return triesDirectReplacement(platform, call.element); });
    }
    if (triesDirect) {
        const Answer answer = co_await call.ax(
            [&call] { return WritePrimitives::replaceRangeDirectly(call.range, call.with, call.element); });
        if (answer == Answer::unanswered) {
            co_await finishUnanswered(call);
            co_return;
        }
        bool verified = false;
        if (answer == Answer::done) {
            const bool landed = co_await call.writtenReadsNew();
            if (landed) {
                co_await call.restoreLandedCaret();
            }
            verified = co_await call.verify(directReplaceTimeout);
        }
        if (verified) {
            co_await finishConfirmedWrite(call);
            co_return;
        }
        const bool ignored = co_await call.recoverAfterFailedWay();
        if (ignored) {
            if (call.learntName) {
                rememberAppIgnoresDirectReplace(*call.learntName);
            }
            qCInfo(Log::textAccess, "Direct range replacement ignored by %s", qUtf8Printable(call.bundle));
        }
    }

    // Strategy 2: the selected-text write.
    const bool selectedTextKnownIgnored = call.learntName && appIgnoresSelectedTextWrite(*call.learntName);
    bool selectsText = false;
    if (!selectedTextKnownIgnored) {
        selectsText = co_await call.canContinue();
    }
    if (selectsText) {
        const std::optional<AXAttributeValue> packed = AXAttributeValue::make(call.range);
        if (!packed) {
            throw TextAccessError::accessibility(QStringLiteral("could not build range value"));
        }
        const AXError selected = co_await call.ax(
            [&] { return call.element->setAttributeValue(AXAttributeName::selectedTextRange, *packed); });
        if (selected != AXError::success) {
            throw TextAccessError::failedWrite(AXAttributeName::selectedTextRange, selected);
        }
        const AXError written = co_await call.ax([&call] {
            if (AX::attributeIfPresent<QString>(call.element, AXAttributeName::selectedText) !=
                call.expecting) {
                return AXError::success; // nothing is written this way
            }
            return call.element->setAttributeValue(AXAttributeName::selectedText,
                                                   AXAttributeValue(call.with));
        });
        if (written == AXError::cannotComplete) {
            co_await finishUnanswered(call);
            co_return;
        }
        if (written != AXError::success) {
            throw TextAccessError::failedWrite(AXAttributeName::selectedText, written);
        }
        const bool landed = co_await call.writtenReadsNew();
        if (!landed) {
            const bool goesOn = co_await call.canContinue();
            if (goesOn) {
                co_await call.recover();
            }
        }
        bool verified = co_await call.verify(selectedTextTimeout);
        if (!verified) {
            const bool mayLandLate = co_await call.goesOnOverTheOldText();
            if (mayLandLate) {
                verified = co_await call.verify(selectedTextLateWindow);
            }
        }
        if (verified) {
            co_await finishConfirmedWrite(call);
            co_return;
        }
        const bool ignored = co_await call.recoverAfterFailedWay();
        if (ignored) {
            call.learnSelectedTextWriteIgnored();
        }
        call.selectedTextWriteFailed = true;
    }

    // Strategy 3: the whole-value write.
    bool setsValue = false;
    if (call.options.allowWholeValueFallback) {
        setsValue = co_await call.goesOnOverTheOldText();
    }
    if (setsValue) {
        const Answer answer = co_await call.ax([&call] {
            return WritePrimitives::replaceWholeValue(call.range, call.expecting, call.with, call.element,
                                                      call.app);
        });
        if (answer == Answer::unanswered) {
            co_await finishUnanswered(call);
            co_return;
        }
        bool verified = false;
        if (answer == Answer::done) {
            verified = co_await call.verify(wholeValueTimeout);
        }
        if (verified) {
            if (call.selectedTextWriteFailed) {
                call.learnSelectedTextWriteIgnored();
            }
            co_await finishConfirmedWrite(call);
            co_return;
        }
    }

    // Strategy 4: the paste into the selection.
    bool pastes = false;
    if (call.options.allowPasteFallback) {
        pastes = co_await call.goesOnOverTheOldText();
    }
    if (pastes) {
        qCInfo(Log::textAccess, "Selected-text write ignored by %s; pasting into the AX selection instead",
               qUtf8Printable(call.bundle));
        std::function<Task<bool>()> shouldContinue = [&call] { return call.canContinue(); };
        std::function<Task<bool>()> consumed = [&call] { return call.landed(); };
        const SelectionPaste paste(platform, call.provider.pasteboard(), call.provider.keystrokes(), clock_);
        co_await paste.pasteIntoSelection(call.range, call.expecting, call.with, call.element, call.app,
                                          std::move(shouldContinue), std::move(consumed));
        const bool pasteVerified = co_await call.verify(pasteTimeout);
        if (pasteVerified) {
            if (call.selectedTextWriteFailed) {
                call.learnSelectedTextWriteIgnored();
            }
            co_await finishConfirmedWrite(call);
            co_return;
        }
    }

    qCWarning(Log::textAccess, "AX write verification failed in %s", qUtf8Printable(call.bundle));
    throw TextAccessError(TextAccessError::Case::writeVerificationFailed);
}

Task<void> WriteEngine::finishUnanswered(WriteCall& call) {
    qCWarning(Log::textAccess, "%s did not answer the write in time; trying no other way",
              qUtf8Printable(call.bundle));
    const bool verified = co_await call.verify(unansweredTimeout);
    if (verified) {
        co_await finishConfirmedWrite(call);
        co_return;
    }
    qCWarning(Log::textAccess, "AX write verification failed in %s", qUtf8Printable(call.bundle));
    throw TextAccessError(TextAccessError::Case::writeVerificationFailed);
}

Task<void> WriteEngine::finishConfirmedWrite(WriteCall& call) {
    const bool goesOn = co_await call.canContinue();
    if (!goesOn) {
        co_return; // interrupted, cancelled or moved away: the caret is left alone
    }
    co_await call.restoreLandedCaret();
    const std::optional<TextRange> selection =
        co_await call.ax([&call] { return AX::selectedTextRange(call.element); });
    if (selection && *selection == TextRange{call.caret, 0}) {
        co_return;
    }
    std::function<Task<bool>()> shouldContinue = [&call] { return call.canContinue(); };
    std::function<bool(TextRange)> ownsSelection = [&call](TextRange range) {
        return call.ownsSelection(range);
    };
    const KeyboardCaret keyboard(call.provider.platform(), call.provider.keystrokes(), clock_);
    const bool placed = co_await keyboard.restore(call.caret, call.element, call.appPID,
                                                  std::move(shouldContinue), std::move(ownsSelection));
    if (!placed) {
        qCInfo(Log::textAccess, "Editor did not confirm caret restoration in %s",
               qUtf8Printable(call.bundle));
    }
}

} // namespace tazel
