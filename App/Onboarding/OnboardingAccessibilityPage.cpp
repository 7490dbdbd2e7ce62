/*
 * Builds the page once in the constructor and leaves whatever can change to refresh(): the
 * heading, the behaviour line and the colours. The button only sends the request; the page neither
 * waits for an answer nor moves on by itself. Labels made by the caption helper are also kept in a
 * list, through which refresh() recolours them together.
 */
#include "App/Onboarding/OnboardingAccessibilityPage.h"

#include "App/Onboarding/OnboardingAccessIllustration.h"
#include "App/Onboarding/OnboardingModel.h"
#include "TazelKit/Overlay/TazelButton.h"
#include "TazelKit/Overlay/TazelPalette.h"
#include "TazelKit/Settings/SettingsStore.h"
#include "TazelKit/TextAccess/AccessibilityPermission.h"
#include "TazelKit/Zub/ZubExperience.h"

#include <QLabel>
#include <QVBoxLayout>

namespace tazel {

namespace {

QString behaviourText(const OnboardingModel& model) {
    // The rollout is tested first, so while it is on the stored background behaviour has no say in
    // the text.
    if (ZubExperience::isEnabled(model.rollout())) {
        return QStringLiteral(
            "Tazel fixes typos as you pause. Double-tap right Ctrl to fix a field now. Hold it to "
            "ask for a change or a question.");
    }
    switch (model.settings().backgroundBehavior()) {
    case BackgroundBehavior::off:
        return QStringLiteral("Tazel waits for your shortcut. Password fields are excluded.");
    case BackgroundBehavior::prepare:
        return QStringLiteral(
            "Tazel prepares your shortcut after a pause. Your text changes only when you ask.");
    case BackgroundBehavior::suggest:
        return QStringLiteral(
            "Once access is enabled, Tazel suggests fixes after a pause. You choose what to apply.");
    case BackgroundBehavior::auto_:
        return QStringLiteral(
            "Once access is enabled, fixes apply after you pause typing. Change this in Writing settings.");
    }
    // Reached only for a value outside the four cases; the line then stays empty.
    return {};
}

} // namespace

OnboardingAccessibilityPage::OnboardingAccessibilityPage(std::shared_ptr<OnboardingModel> model,
                                                         OnboardingLook look, Accessibility& accessibility,
                                                         Clock& clock, std::optional<double> previewProgress,
                                                         QWidget* parent)
    : QWidget(parent)
    , model_(std::move(model))
    , look_(std::move(look)) {
    QVBoxLayout* column = OnboardingLook::column(this);
    // Makes a label and enters it in captions_, so that refresh() colours it. The caller still has
    // to add it to the column. The space above is the label's own margin, not a layout gap.
    const auto caption = [this](double points, const QString& text, int above) {
        QLabel* label = OnboardingLook::text(points, this);
        label->setText(text);
        label->setContentsMargins(0, above, 0, 0);
        captions_.append(label);
        return label;
    };

    heading_ = OnboardingLook::heading(this);
    column->addWidget(heading_);
    column->addWidget(caption(13, QStringLiteral("Allow Tazel to read and update text in other apps."), 14));
    // This stretch and the two further down have equal weight, so spare height is shared evenly
    // above the illustration, above the button and above the behaviour line.
    column->addStretch(1);

    illustration_ =
        new OnboardingAccessIllustration(look_, TazelPalette::neutralEdge(), clock, previewProgress, this);
    column->addWidget(illustration_, 0, Qt::AlignHCenter);
    // Not made by the caption helper, because refresh() paints it in the ink colour like the
    // heading.
    instruction_ = OnboardingLook::text(13, this);
    instruction_->setText(QStringLiteral("Turn on assistive technologies for this desktop."));
    instruction_->setContentsMargins(0, 16, 0, 0);
    column->addWidget(instruction_);
    // Toolkits decide at start-up whether to publish their fields: applications already running
    // when access is switched on may need a restart, on the first run as after access was lost.
    restartHint_ =
        caption(11, QStringLiteral("If your apps don’t respond, restart them once access is on."), 10);
    column->addWidget(restartHint_);
    column->addStretch(1);

    turnOn_ =
        new TazelButton(QStringLiteral("Turn On"), TazelButton::Emphasis::primary, look_.preferences, this);
    // The handler keeps a reference to accessibility, which must therefore outlive the page. With
    // the page as context object, the connection ends when the page is destroyed.
    connect(turnOn_, &QAbstractButton::clicked, this, [&accessibility] {
        // Asks, and switches the desktop's accessibility on when the user agrees; the desktop's
        // own panel opens only where it shows that switch. The answer does not matter: the trust
        // poll decides when the page moves on.
        AccessibilityPermission::request(accessibility, true);
        accessibility.openPermissionSettings();
    });
    column->addWidget(turnOn_, 0, Qt::AlignHCenter);
    QLabel* wait = caption(11, QStringLiteral("We’ll continue when it’s on."), 12);
    wait->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    column->addWidget(wait);
    column->addStretch(1);

    // Left empty here, since its text depends on the settings and is filled in by refresh().
    behaviour_ = caption(11, QString(), 0);
    column->addWidget(behaviour_);
    // Must come last: refresh() uses the heading, the instruction, the behaviour line and the
    // illustration without null checks, and those pointers have no value until they are assigned
    // above.
    refresh();
}

QAbstractButton* OnboardingAccessibilityPage::defaultButton() const {
    return turnOn_;
}

void OnboardingAccessibilityPage::refresh() {
    // Asked again on each call, so a page that is already built switches between the first-run
    // heading and the reconnect heading when the model's answer changes.
    const bool revoked = model_->trustWasRevoked();
    heading_->setText(revoked ? QStringLiteral("Let’s reconnect.") : QStringLiteral("Wherever you type."));
    OnboardingLook::paint(heading_, look_.ink);
    OnboardingLook::paint(instruction_, look_.ink);
    behaviour_->setText(behaviourText(*model_));
    for (QLabel* label : captions_) {
        OnboardingLook::paint(label, look_.captionColour());
    }
    // The illustration paints itself and is not reached by the label colours, so it needs its own
    // repaint to pick up a changed look.
    illustration_->update();
}

} // namespace tazel
