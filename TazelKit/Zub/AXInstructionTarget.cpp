/*
 * Captures the focused text field of the frontmost application and watches it until it differs
 * from the capture. `capture` works in stages: it settles eligibility before reading the text,
 * builds the snapshot, starts the watchers and checks the field once more. Notifications, a timer,
 * an input monitor, the policy store and the typing guard then lead to `invalidate`, which sets
 * `invalidated_` for good, so later checks fail. While `writing_` is set, notifications and ticks
 * are ignored, but the user's input is not. The watchers' callbacks reach the target through a
 * weak pointer to `life_`, so a late one does nothing.
 */
#include "TazelKit/Zub/AXInstructionTarget.h"

#include "Platform/AXObserver.h"
#include "Platform/Accessibility.h"
#include "Platform/KeyboardEvents.h"
#include "Platform/Workspace.h"
#include "TazelKit/Support/Log.h"
#include "TazelKit/Support/ScreenGeometry.h"
#include "TazelKit/TextAccess/AXAttributes.h"
#include "TazelKit/TextAccess/AccessibilityPermission.h"
#include "TazelKit/TextAccess/AppPolicyStore.h"
#include "TazelKit/TextAccess/CaretAnchor.h"
#include "TazelKit/TextAccess/KeystrokeSender.h"
#include "TazelKit/TextAccess/TextAccessError.h"
#include "TazelKit/Zub/FieldIdentity.h"
#include "TazelKit/Zub/FieldMetadata.h"
#include "TazelKit/Zub/MainRepeatingTimer.h"

#include <QUuid>

#include <utility>

namespace tazel {

namespace {

const QString valueAttribute = QStringLiteral("AXValue");
const QString valueChanged = QStringLiteral("AXValueChanged");
const QString selectedTextChanged = QStringLiteral("AXSelectedTextChanged");
const QString focusedElementChanged = QStringLiteral("AXFocusedUIElementChanged");

std::optional<QString> readString(const AXElement& element, const QString& name) {
    return AX::attributeIfPresent<QString>(element, name);
}

std::optional<QString> readValue(const AXElement& element) {
    return readString(element, valueAttribute);
}

// A missing attribute gives a null element, so callers test for null instead of handling an
// optional.
AXElement readElement(const AXElement& element, const QString& name) {
    return AX::attributeIfPresent<AXElement>(element, name).value_or(nullptr);
}

// Both attributes must be settable: a write has to place the selection as well as replace its
// text.
bool isEditable(const AXElement& element) {
    return AX::isSettable(element, QStringLiteral("AXSelectedText")) &&
           AX::isSettable(element, QStringLiteral("AXSelectedTextRange"));
}

QString bundleIDOf(const AppRef& app) {
    return app->bundleIdentifier().value_or(QString());
}

bool userDisabled(const AppPolicyStore& policies, const QString& bundleID) {
    return policies.policy(bundleID) == AppPolicy::disabled;
}

// The element's frame from "AXPosition" and "AXSize", flipped into screen coordinates; none when
// either is missing, of another kind, or the size is not positive.
std::optional<QRectF> frameOf(const AXElement& element, const Screens& screens) {
    const auto position = AX::attributeIfPresent<AXAttributeValue>(element, QStringLiteral("AXPosition"));
    const auto size = AX::attributeIfPresent<AXAttributeValue>(element, QStringLiteral("AXSize"));
    if (!position || !size || !position->point() || !size->size()) {
        return std::nullopt;
    }
    const QSizeF extent = *size->size();
    // The negated comparisons reject NaN too, which a test for `<= 0` would let through.
    if (!(extent.width() > 0) || !(extent.height() > 0)) {
        return std::nullopt;
    }
    return ScreenGeometry::cocoaRect(QRectF(*position->point(), extent), screens);
}

// Logs the application and the reason, never the field's text. It does not return, which is why
// `capture` can dereference its optionals right after a failed test has called it.
[[noreturn]] void failUnsupported(const FieldMetadata& metadata, const char* reason) {
    qCInfo(Log::textAccess, "Capture unsupported in %s: %s", qUtf8Printable(metadata.bundleID), reason);
    throw TextAccessError(TextAccessError::Case::unsupportedTextLayout);
}

} // namespace

// Returns a target that is already being watched. Each stage adds to the same `metadata` and asks
// the eligibility rules again, so an excluded application is turned away before its elements are
// queried, and an excluded role before its text is read.
std::unique_ptr<AXInstructionTarget> AXInstructionTarget::capture(const Environment& environment,
                                                                  FieldEligibility::Intent intent,
                                                                  EditLevel appCeiling) {
    Platform platform = environment.platform;
    const AppRef app = platform.workspace.frontmostApplication();
    if (!AccessibilityPermission::isTrusted(platform.accessibility) || !app) {
        throw TextAccessError(TextAccessError::Case::notTrusted);
    }
    const FieldEligibility eligibility;

    // First pass: the application alone, before any element is asked.
    FieldMetadata metadata(bundleIDOf(app), std::nullopt, std::nullopt);
    metadata.userDisabled = userDisabled(environment.policies, metadata.bundleID);
    metadata.appCeiling = appCeiling;
    if (const auto rejection = eligibility.rejection(metadata, intent)) {
        throw *rejection;
    }

    const AXElement element = AXTextProvider::focusedElement(platform.accessibility, app);

    // Second pass: role and subrole (secure and search fields) and write support.
    metadata.role = AX::role(element);
    metadata.subrole = AX::subrole(element);
    // Direct replacement is examined just for applications that the write engine knows to ignore
    // writes of the selected text; for others the metadata keeps its default.
    if (environment.writeEngine.appIgnoresSelectedTextWrite(metadata.bundleID)) {
        metadata.supportsAutomaticWrite = AXTextProvider::prefersDirectReplace(element);
    }
    if (const auto rejection = eligibility.rejection(metadata, intent)) {
        throw *rejection;
    }

    metadata.isEditable = isEditable(element);
    const std::optional<QString> placeholder = readString(element, QStringLiteral("AXPlaceholderValue"));
    metadata.isSearchOrAddress = isSearch(element, placeholder);
    metadata.isComposing = marked(element);
    const std::optional<TextRange> selectionRead = AX::selectedTextRange(element);
    metadata.hasSelection = selectionRead && selectionRead->length > 0;

    // The value is handed over as a function, not as a string, so that the eligibility rules
    // decide when the text is read. The flags set above must be complete by then.
    const FieldEligibility::ReadResult read =
        eligibility.read(metadata, intent, [&element] { return readValue(element); });
    if (const auto* rejection = std::get_if<FieldEligibility::Rejection>(&read)) {
        throw *rejection;
    }
    const QString text = std::get<QString>(read);

    // Read a second time, after the text, because this is the selection the snapshot pairs with
    // it; the first reading served just `hasSelection`.
    const std::optional<TextRange> selection = AX::selectedTextRange(element);
    if (!selection) {
        failUnsupported(metadata, "no selection range");
    }
    const AXElement window = readElement(element, QStringLiteral("AXWindow"));
    if (!window) {
        failUnsupported(metadata, "no window");
    }
    // `metadataValid` demands the same match between window and focused window at each check, so a
    // field elsewhere would be invalid from the start.
    const AXElement focusedWindow =
        readElement(platform.accessibility.applicationElement(app->processIdentifier()),
                    QStringLiteral("AXFocusedWindow"));
    if (!sameElement(focusedWindow, window)) {
        failUnsupported(metadata, "window is not focused window");
    }
    // The text read by ranges must match the value, since writes address the field by range while
    // checks compare its value. A mismatch would put edits in the wrong place.
    const std::optional<AXTextProjection> projection = AXTextProvider::textProjection(element);
    if (!projection || projection->value != text) {
        failUnsupported(metadata, "range text differs from value");
    }
    // Offsets are present when positions in the value and in the range text differ. Such a field
    // is taken with a bare caret alone, and `apply` later sends it through `applyMapped`, which
    // works on the whole value.
    const bool valueCoordinates = !projection->offsets.empty();
    if (valueCoordinates && selection->length > 0) {
        failUnsupported(metadata, "selection in multi-paragraph web editor");
    }
    // A fresh UUID gives each capture its own identity, even when the same field is captured
    // twice.
    std::optional<FieldSnapshot> snapshot = FieldSnapshot::make(
        FieldIdentity{app->processIdentifier(), QUuid::createUuid(), 0}, text, *selection, 0, 0);
    if (!snapshot) {
        failUnsupported(metadata, "snapshot");
    }
    ContextSignals contextSignals;
    contextSignals.app = app->localizedName();
    contextSignals.bundleID = app->bundleIdentifier();
    contextSignals.window = readString(window, QStringLiteral("AXTitle"));
    contextSignals.placeholder = placeholder;
    contextSignals.role = metadata.role;
    contextSignals.subrole = metadata.subrole;

    // Plain `new`, because the constructor is private and `std::make_unique` could not call it.
    std::unique_ptr<AXInstructionTarget> target(new AXInstructionTarget(
        environment, std::move(*snapshot), std::move(contextSignals), element, window, app));
    target->valueCoordinates_ = valueCoordinates;
    // The watchers start before the last check. A change made between the readings above and the
    // registration sends no notification to this target, and `validate` finds it; a later change
    // reaches a watcher.
    target->observe();
    if (!target->validate()) {
        target->stop();
        throw TextAccessError(TextAccessError::Case::textChanged);
    }
    return target;
}

// Members are initialised in the order the header declares them, so `life_` must stay declared
// before `guardian_`: the guard's callback takes its weak pointer from it, and from an unset
// `life_` it would never reach the target.
AXInstructionTarget::AXInstructionTarget(const Environment& environment, FieldSnapshot snapshot,
                                         ContextSignals contextSignals, AXElement element, AXElement window,
                                         AppRef app)
    : snapshot_(std::move(snapshot))
    , contextSignals_(std::move(contextSignals))
    , platform_(environment.platform)
    , policies_(environment.policies)
    , clock_(environment.clock)
    , element_(std::move(element))
    , window_(std::move(window))
    , app_(std::move(app))
    , ax_(platform_, std::make_shared<CGKeystrokeSender>(platform_.keyboard), platform_.pasteboard,
          environment.writeEngine)
    , life_(std::make_shared<Life>(Life{this}))
    , guardian_(platform_.keyboard, [&engine = environment.writeEngine, weak = std::weak_ptr<Life>(life_)] {
        // The running write is interrupted first and the owner told afterwards, since the owner's
        // callback may drop the target. The engine is held by reference and must outlive the
        // guard.
        engine.interruptActiveWrite();
        if (const auto life = weak.lock()) {
            life->target->invalidate();
        }
    }) {
    anchor_ = CaretAnchor::rect(element_, snapshot_.selection(), platform_.screens);
    fieldFrame_ = frameOf(element_, platform_.screens);
}

// Defined here, where `AXObserver` and `MainRepeatingTimer` are complete types; the header just
// declares them, and `std::unique_ptr` needs the full type to delete them. The owner is not
// notified.
AXInstructionTarget::~AXInstructionTarget() {
    removeWatchers();
}

// Sets up four independent watchers. Each callback locks `weak` first, so an event delivered after
// the target is gone is dropped. When this throws, `capture` lets the error through and the
// half-built target is destroyed.
void AXInstructionTarget::observe() {
    const std::weak_ptr<Life> weak = life_;
    AXResult<std::unique_ptr<AXObserver>> created = platform_.accessibility.createObserver(
        app_->processIdentifier(), [weak](const AXElement&, const QString& notification) {
            if (const auto life = weak.lock()) {
                life->target->handleNotification(notification);
            }
        });
    if (!created.ok() || !created.value) {
        throw TextAccessError(TextAccessError::Case::unsupportedTextLayout);
    }
    observer_ = std::move(created.value);
    // Both notifications are required, as they report a change at once. The result of the focus
    // notification below is ignored, because each timer tick checks the focus through
    // `metadataValid` anyway.
    if (observer_->addNotification(element_, valueChanged) != AXError::success ||
        observer_->addNotification(element_, selectedTextChanged) != AXError::success) {
        stop();
        throw TextAccessError(TextAccessError::Case::unsupportedTextLayout);
    }
    (void)observer_->addNotification(platform_.accessibility.applicationElement(app_->processIdentifier()),
                                     focusedElementChanged);

    // Catches what the registered notifications do not report, such as a new window title, a lost
    // permission or another application coming to the front.
    timer_ = std::make_unique<MainRepeatingTimer>(clock_, durationFromSeconds(validationInterval), [weak] {
        if (const auto life = weak.lock()) {
            life->target->handleTick();
        }
    });
    const EventMask mask =
        eventMaskBit(InputEvent::Type::leftMouseDown) | eventMaskBit(InputEvent::Type::rightMouseDown) |
        eventMaskBit(InputEvent::Type::keyDown) | eventMaskBit(InputEvent::Type::scrollWheel);
    inputMonitor_ = platform_.keyboard.addGlobalMonitor(mask, [weak](const InputEvent& event) {
        if (const auto life = weak.lock()) {
            life->target->handleInput(event);
        }
    });
    // Any policy change ends the capture, whichever application it concerns.
    policyObserver_ = policies_.objectWillChange().subscribe([weak] {
        if (const auto life = weak.lock()) {
            life->target->invalidate();
        }
    });
}

// May run twice, from `stop` and then from the destructor; resetting an empty watcher has no
// effect.
void AXInstructionTarget::removeWatchers() {
    timer_.reset();
    observer_.reset();
    inputMonitor_.reset();
    policyObserver_.cancel();
}

// Setting the flag first makes any later `invalidate` return early, which keeps `onInvalidated`
// silent after a stop.
void AXInstructionTarget::stop() {
    invalidated_ = true;
    removeWatchers();
}

// The flag is set before the callback, so a call made from inside it returns at once and the owner
// hears of the change a single time. The watchers keep running until `stop` or the destructor. No
// member may be used after the callback, as the target may no longer exist.
void AXInstructionTarget::invalidate() {
    if (invalidated_) {
        return;
    }
    invalidated_ = true;
    if (onInvalidated) {
        // The owner may drop the target from its callback: call a copy.
        const std::function<void()> callback = onInvalidated;
        callback();
    }
}

// The target's own write also causes notifications; the write's `shouldContinue` does the checking
// meanwhile. Otherwise a value change invalidates without a comparison, even if the text has
// already changed back, while a selection or focus change counts just when `validate` fails.
void AXInstructionTarget::handleNotification(const QString& notification) {
    if (writing_) {
        return;
    }
    if (notification == valueChanged || !validate()) {
        invalidate();
    }
}

void AXInstructionTarget::handleTick() {
    if (!writing_ && !validate()) {
        invalidate();
    }
}

// Keystrokes sent by this program are not the user's. Unlike notifications, real input counts
// during a write too: `invalidated_` makes `metadataValid` false, and so the write's
// `shouldContinue` as well.
void AXInstructionTarget::handleInput(const InputEvent& event) {
    if (CGKeystrokeSender::isOwnEvent(event)) {
        return;
    }
    invalidate();
}

// Metadata comes first, so the value is not read from a field that has become ineligible. An
// unreadable value or selection counts as a change. A false result does not invalidate the target
// by itself; that is left to the caller.
bool AXInstructionTarget::validate() {
    if (!metadataValid()) {
        return false;
    }
    const std::optional<QString> value = readValue(element_);
    if (!value || *value != snapshot_.text()) {
        return false;
    }
    const std::optional<TextRange> selection = AX::selectedTextRange(element_);
    return selection && *selection == snapshot_.selection();
}

// Checks the live field on each call, whereas `snapshot()` returns the stored capture without
// asking.
std::optional<FieldSnapshot> AXInstructionTarget::currentSnapshot() {
    if (!validate()) {
        return std::nullopt;
    }
    return snapshot_;
}

// Covers everything except value and selection, so it can still hold in the middle of a write,
// while those two are changing. Once `invalidated_` is set it stays false.
bool AXInstructionTarget::metadataValid() {
    if (invalidated_ || !AccessibilityPermission::isTrusted(platform_.accessibility) ||
        app_->isTerminated()) {
        return false;
    }
    const FieldEligibility eligibility;
    constexpr auto intent = FieldEligibility::Intent::instruction;
    FieldMetadata metadata(bundleIDOf(app_), AX::role(element_), AX::subrole(element_));
    metadata.userDisabled = userDisabled(policies_, metadata.bundleID);
    // As in `capture`, application and role are judged before further attributes are asked; the
    // second call below sees the completed metadata.
    if (eligibility.rejection(metadata, intent)) {
        return false;
    }
    metadata.isEditable = isEditable(element_);
    metadata.isComposing = marked(element_);
    const std::optional<QString> placeholder = readString(element_, QStringLiteral("AXPlaceholderValue"));
    metadata.isSearchOrAddress = isSearch(element_, placeholder);
    if (eligibility.rejection(metadata, intent)) {
        return false;
    }
    // The same element under another window title or placeholder no longer counts as the captured
    // field. A value that was absent at the capture must still be absent.
    if (placeholder != contextSignals_.placeholder ||
        readString(window_, QStringLiteral("AXTitle")) != contextSignals_.window) {
        return false;
    }
    const AXElement application = platform_.accessibility.applicationElement(app_->processIdentifier());
    const AXElement focusedWindow = readElement(application, QStringLiteral("AXFocusedWindow"));
    if (!focusedWindow || !sameElement(focusedWindow, window_)) {
        return false;
    }
    // This program itself may be in front, for instance while the user works in its own window.
    // `frontmostIsCaptured` is the stricter test, without that allowance.
    const AppRef front = platform_.workspace.frontmostApplication();
    if (!front || (front->processIdentifier() != app_->processIdentifier() &&
                   front->processIdentifier() != platform_.workspace.currentProcessId())) {
        return false;
    }
    // An application that reports no focused element passes; just a different element fails.
    // `restore` goes further and waits for a positive match.
    const AXElement focused = readElement(application, QStringLiteral("AXFocusedUIElement"));
    return !focused || sameElement(focused, element_);
}

bool AXInstructionTarget::isSearch(const AXElement& element, const std::optional<QString>& placeholder) {
    return FieldMetadata::looksLikeSearchOrAddress(AX::subrole(element), placeholder,
                                                   readString(element, QStringLiteral("AXIdentifier")));
}

// Marked text is an input method's unfinished composition. A missing attribute or an empty range
// means that none is in progress.
bool AXInstructionTarget::marked(const AXElement& element) {
    const auto range = AX::attributeIfPresent<TextRange>(element, QStringLiteral("AXMarkedTextRange"));
    return range && range->length > 0;
}

} // namespace tazel
