/*
 * Keeps one line of small print in step with three inputs: the recorded fix shortcut, the
 * double-tap switch and the connection. Each input has its own callback, which passes on what
 * changed and takes the rest from the store or from the cached shortcut. They all end in showLine,
 * which has ShortcutInstructions word the line and puts it in the note.
 */
#include "App/SettingsWindow/ShortcutHelp.h"

#include "App/SettingsWindow/SettingsNote.h"
#include "App/SettingsWindow/ShortcutInstructions.h"
#include "Platform/UserDefaults.h"
#include "TazelKit/Hotkey/HotkeyController.h"
#include "TazelKit/Settings/SettingsStore.h"

#include <QVBoxLayout>

namespace tazel {

ShortcutHelp::ShortcutHelp(const SettingsStore& settings, UserDefaults& defaults,
                           const GlobalShortcuts& shortcuts, std::optional<KeyboardShortcut> customShortcut,
                           QWidget* parent)
    : QWidget(parent)
    , settings_(settings)
    , defaults_(defaults)
    , shortcuts_(shortcuts)
    , customShortcut_(customShortcut)
    , note_(new SettingsNote(QString(), this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(note_);
    // The handler isn't told which default changed, so the shortcut is read again each time. It is
    // cached because the two subscriptions below use it without reading it themselves.
    connect(&defaults, &UserDefaults::changed, this, [this] {
        customShortcut_ = shortcuts_.shortcut(HotkeyController::fixName);
        showLine(settings_.doubleTapRightCommand.value(), settings_.providerChoice.value());
    });
    // The subscriber hears the new value before the store holds it, so the line uses it directly.
    doubleTap_ = settings.doubleTapRightCommand.subscribe(
        [this](const bool& on) { showLine(on, settings_.providerChoice.value()); });
    connection_ = settings.providerChoice.subscribe(
        [this](const ProviderChoice& choice) { showLine(settings_.doubleTapRightCommand.value(), choice); });
}

QString ShortcutHelp::text() const {
    return note_->text();
}

void ShortcutHelp::showLine(bool rightCommand, ProviderChoice choice) {
    // Without a recorded shortcut the last argument is false: && stops before the empty optional
    // is dereferenced.
    note_->setText(ShortcutInstructions::text(
        defaults_, rightCommand, choice == ProviderChoice::local,
        customShortcut_ ? std::optional(customShortcut_->displayText()) : std::nullopt,
        customShortcut_ && (customShortcut_->modifiers & EventFlag::shift)));
}

} // namespace tazel
