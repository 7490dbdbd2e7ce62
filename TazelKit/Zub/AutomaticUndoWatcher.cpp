/*
 * Follows one automatic edit at a time and reports when the field's text from before it comes
 * back. A watch starts a repeating timer and a global input monitor; `entry_` is empty while
 * nothing is watched, and `sawUserInput_` records whether the user acted since the watch began. It
 * can end in a report by two paths: the timer's look at the field, or a removal passed in from
 * outside. Both copy the entry and stop the watch before reporting, so one watch reports at most
 * once.
 */
#include "TazelKit/Zub/AutomaticUndoWatcher.h"

#include "Platform/KeyboardEvents.h"
#include "Platform/Workspace.h"
#include "TazelKit/Support/Async/Clock.h"
#include "TazelKit/Support/Log.h"
#include "TazelKit/TextAccess/AXAttributes.h"
#include "TazelKit/TextAccess/AXTextProvider.h"
#include "TazelKit/TextAccess/AccessibilityPermission.h"
#include "TazelKit/TextAccess/AppPolicyStore.h"
#include "TazelKit/TextAccess/KeystrokeSender.h"
#include "TazelKit/TextAccess/TextAccessError.h"
#include "TazelKit/Zub/AppEditCeilings.h"
#include "TazelKit/Zub/FieldEligibility.h"
#include "TazelKit/Zub/FieldMetadata.h"
#include "TazelKit/Zub/MainRepeatingTimer.h"

#include <chrono>

namespace tazel {

AutomaticUndoWatcher::AutomaticUndoWatcher(Platform platform, AppEditCeilings& ceilings,
                                           AppPolicyStore& policies, Clock& clock)
    : platform_(platform)
    , ceilings_(ceilings)
    , policies_(policies)
    , clock_(clock) {
}

AutomaticUndoWatcher::~AutomaticUndoWatcher() = default;

void AutomaticUndoWatcher::watch(const UndoEntry& entry) {
    if (entry.origin() != UndoEntry::Origin::automatic) {
        return;
    }
    stopWatching();
    entry_ = entry;
    // Input from an earlier watch must not make this one count as a user undo.
    sawUserInput_ = false;
    // Both are members: they end with the watcher and call nothing afterwards.
    timer_ =
        std::make_unique<MainRepeatingTimer>(clock_, durationFromSeconds(checkInterval), [this] { check(); });
    const EventMask mask =
        eventMaskBit(InputEvent::Type::keyDown) | eventMaskBit(InputEvent::Type::leftMouseDown) |
        eventMaskBit(InputEvent::Type::rightMouseDown) | eventMaskBit(InputEvent::Type::otherMouseDown);
    inputMonitor_ = platform_.keyboard.addGlobalMonitor(mask, [this](const InputEvent& event) {
        // Keystrokes the program sends itself must not count, or its own typing would look like
        // the user's undo.
        if (!CGKeystrokeSender::isOwnEvent(event) && entry_) {
            sawUserInput_ = true;
        }
    });
}

void AutomaticUndoWatcher::stopWatching() {
    // Can run inside the timer's own callback, through `check`, so code after this call works on
    // copies made before it.
    entry_.reset();
    timer_.reset();
    inputMonitor_.reset();
}

// The limit is inclusive: an entry stamped at 100.0 s is still inside at 110.0 s and outside at
// 110.1 s.
bool AutomaticUndoWatcher::withinWindow(const UndoEntry& entry) const {
    return clock_.wallNow() - entry.timestamp() <= std::chrono::duration<double>(window);
}

void AutomaticUndoWatcher::reverted(const UndoEntry& entry) {
    // Entries are matched by timestamp alone. The window is tested here too, because an expired
    // entry stays set until the next timer tick.
    if (!entry_ || entry.origin() != UndoEntry::Origin::automatic ||
        entry.timestamp() != entry_->timestamp() || !withinWindow(*entry_)) {
        return;
    }
    // `check` passes `*entry_` itself, so `entry` may refer to what `stopWatching` destroys; only
    // the copy is used from here on.
    const UndoEntry watched = *entry_;
    stopWatching();
    const QString bundleID = watched.capture().bundleIdentifier();
    qCInfo(Log::focus, "Zub automatic undone by user in %s; lowering ceiling", qUtf8Printable(bundleID));
    ceilings_.lower(bundleID);
    report(watched);
}

void AutomaticUndoWatcher::report(const UndoEntry& entry) {
    if (onReverted) {
        // The owner may drop the watcher from its callback: call a copy, and touch nothing after.
        const auto callback = onReverted;
        callback(entry.capture().bundleIdentifier(), entry.original());
    }
}

bool AutomaticUndoWatcher::fieldInFront(const QString& bundleID) const {
    // Needs a watched entry: `entry_` is dereferenced without a test, which `check` has already
    // made.
    const AXElement& element = entry_->capture().element;
    if (!AccessibilityPermission::isTrusted(platform_.accessibility) || !element) {
        return false;
    }
    const AppRef front = platform_.workspace.frontmostApplication();
    const std::optional<QString> frontID = front ? front->bundleIdentifier() : std::nullopt;
    // An application in front that has no identifier never matches, so such an edit can only be
    // reported through `reverted`.
    if (!frontID || *frontID != bundleID) {
        return false;
    }
    FieldMetadata metadata(bundleID, AX::role(element), AX::subrole(element));
    metadata.userDisabled = policies_.policy(bundleID) == AppPolicy::disabled;
    // The instruction intent ends before the rules on ceiling, selection and automatic writing, so
    // a field with selected text can still be recognised.
    if (FieldEligibility().rejection(metadata, FieldEligibility::Intent::instruction)) {
        return false;
    }
    const QString placeholder = AX::attributeIfPresent<QString>(element, QStringLiteral("AXPlaceholderValue"))
                                    .value_or(QString())
                                    .toLower();
    if (placeholder.contains(u"search") || placeholder.contains(u"address") ||
        metadata.subrole == QLatin1String("AXSearchField")) {
        return false;
    }
    try {
        return sameElement(AXTextProvider::focusedElement(platform_.accessibility, front), element);
    } catch (const TextAccessError&) {
        // A failed focus lookup counts as not in front; the watch goes on and the next tick tries
        // again.
        return false;
    }
}

void AutomaticUndoWatcher::check() {
    if (!entry_) {
        return;
    }
    if (!withinWindow(*entry_)) {
        stopWatching();
        return;
    }
    const QString bundleID = entry_->capture().bundleIdentifier();
    // Leaving the field does not end the watch: a user who returns within the window is still
    // noticed.
    if (!fieldInFront(bundleID)) {
        return;
    }
    const std::optional<QString> value =
        AX::attributeIfPresent<QString>(entry_->capture().element, QStringLiteral("AXValue"));
    // Only the whole original text counts, so a partial undo keeps the watch waiting.
    if (!value || *value != entry_->original()) {
        return;
    }
    if (sawUserInput_) {
        reverted(*entry_);
        return;
    }
    const UndoEntry watched = *entry_;
    stopWatching();
    qCInfo(Log::focus, "Zub automatic edit reverted by host %s; ceiling kept", qUtf8Printable(bundleID));
    report(watched);
}

} // namespace tazel
