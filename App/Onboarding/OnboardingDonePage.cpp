/*
 * Builds the closing page once, then fills in whatever depends on the model each time refresh
 * runs. The constructor creates both figures and all labels before its own closing refresh, so
 * refresh can rely on every widget being there. Nothing here listens to the model's change signal,
 * so a caller has to call refresh after the model changes. The one button hands control to the
 * model's advance, which decides what comes next.
 */
#include "App/Onboarding/OnboardingDonePage.h"

#include "App/Onboarding/OnboardingCommandKey.h"
#include "App/Onboarding/OnboardingModel.h"
#include "TazelKit/Overlay/SymbolImage.h"
#include "TazelKit/Overlay/TazelButton.h"
#include "TazelKit/Settings/SettingsStore.h"

#include <QLabel>
#include <QVBoxLayout>

namespace tazel {

OnboardingDonePage::OnboardingDonePage(std::shared_ptr<OnboardingModel> model, OnboardingLook look,
                                       QWidget* parent)
    : QWidget(parent)
    , model_(std::move(model))
    , look_(std::move(look)) {
    QVBoxLayout* column = OnboardingLook::column(this);

    heading_ = OnboardingLook::heading(this);
    column->addWidget(heading_);
    subtitle_ = OnboardingLook::text(13, this);
    subtitle_->setText(QStringLiteral("Tazel lives in your system tray."));
    subtitle_->setContentsMargins(0, 14, 0, 0);
    column->addWidget(subtitle_);
    // This stretch and the one below the note share the spare height equally, which holds the
    // figure and its texts midway between subtitle and button.
    column->addStretch(1);

    // The figure, a picture only: the key with its double-tap mark, or the keyboard symbol.
    keyRow_ = new OnboardingKeyRow(
        new OnboardingKeyPicture([look = look_] { return look.increasedContrast(); }), this);
    keyRow_->setAccessibleName(QString());
    column->addWidget(keyRow_, 0, Qt::AlignHCenter);
    keyboard_ = new QLabel(this);
    keyboard_->setPixmap(SymbolImage::render(QStringLiteral("keyboard"), 42, look_.accent, 2));
    keyboard_->setAlignment(Qt::AlignCenter);
    column->addWidget(keyboard_, 0, Qt::AlignHCenter);

    instruction_ = OnboardingLook::text(13, this);
    instruction_->setContentsMargins(0, 22, 0, 0);
    column->addWidget(instruction_);
    note_ = OnboardingLook::text(11, this);
    note_->setContentsMargins(0, 8, 0, 0);
    column->addWidget(note_);
    column->addStretch(1);

    start_ = new TazelButton(QStringLiteral("Start typing"), TazelButton::Emphasis::primary,
                             look_.preferences, this);
    connect(start_, &QAbstractButton::clicked, this, [this] { model_->advance(); });
    column->addWidget(start_, 0, Qt::AlignHCenter);
    refresh();
}

QAbstractButton* OnboardingDonePage::defaultButton() const {
    return start_;
}

// A successful try outweighs an earlier deferral: the model can hold both flags at once, and the
// user then gets the normal texts.
bool OnboardingDonePage::deferred() const {
    return !model_->hasTried() && model_->deferredExample();
}

void OnboardingDonePage::refresh() {
    const bool isDeferred = deferred();
    const bool doubleTap = model_->settings().doubleTapRightCommand.value();
    heading_->setText(isDeferred ? QStringLiteral("Local tools are ready.")
                                 : QStringLiteral("You’re ready."));
    OnboardingLook::paint(heading_, look_.ink);
    OnboardingLook::paint(subtitle_, look_.captionColour());
    // Exactly one figure shows at a time, and the hidden one takes no room in the column.
    keyRow_->setVisible(doubleTap);
    keyboard_->setVisible(!doubleTap);
    OnboardingLook::paint(keyRow_->timesTwo(), look_.captionColour());
    keyRow_->update();
    instruction_->setText(isDeferred ? QStringLiteral("Try 20% of 85, then use your shortcut.")
                                     : model_->completionInstruction());
    OnboardingLook::paint(instruction_, look_.ink);
    // Deferral goes first, so its note wins even when the double-tap is on. With neither, the old
    // text stays in the label, but the label is hidden below.
    if (isDeferred) {
        note_->setText(QStringLiteral("AI can wait until you’re connected."));
    } else if (doubleTap) {
        note_->setText(QStringLiteral("Hold right Ctrl for more. Add Shift to undo."));
    }
    note_->setVisible(isDeferred || doubleTap);
    OnboardingLook::paint(note_, look_.captionColour());
}

} // namespace tazel
