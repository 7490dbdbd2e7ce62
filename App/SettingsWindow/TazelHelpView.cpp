/*
 * Builds the help window's content once, in the constructor, as a form of titled sections. The
 * buttons act through callbacks and objects taken from the services, and the shortcut line keeps
 * itself current through ShortcutHelp. Which command section appears depends on the ZubExperience
 * switch at the time of building. The dialog with the feedback address is made only when a mail
 * link could not be opened.
 */
#include "App/SettingsWindow/TazelHelpView.h"

#include "App/SettingsWindow/FeedbackAddressDialog.h"
#include "App/SettingsWindow/PrivacyDetails.h"
#include "App/SettingsWindow/SettingsPalette.h"
#include "App/SettingsWindow/ShortcutHelp.h"
#include "Platform/Accessibility.h"
#include "Platform/GlobalShortcuts.h"
#include "TazelKit/Hotkey/HotkeyController.h"
#include "TazelKit/Overlay/TazelButton.h"
#include "TazelKit/Overlay/TazelPalette.h"
#include "TazelKit/Settings/SettingsStore.h"
#include "TazelKit/Settings/TazelSupport.h"
#include "TazelKit/Zub/ZubExperience.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace tazel {

namespace {

// Makes a wrapping row of plain text. The label has no parent yet; the caller hands it to a
// section.
QLabel* textRow(const QString& text) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

} // namespace

TazelHelpView::TazelHelpView(const SettingsServices& services, std::function<void()> replayOnboarding,
                             QWidget* parent)
    : SettingsForm(parent)
    , replayOnboarding_(std::move(replayOnboarding)) {
    SettingsPalette::apply(*this);

    SettingsSection* using_ = addSection(QStringLiteral("Using Tazel"));
    // The line holds references to the settings, defaults and shortcuts, so these must outlive the
    // view. The recorded fix shortcut is passed in as the starting value, and ShortcutHelp reads
    // it again by itself after a change of the defaults.
    help_ = new ShortcutHelp(services.settings, services.defaults, services.shortcuts,
                             services.shortcuts.shortcut(HotkeyController::fixName));
    using_->addRow(help_);
    auto* actions = new QWidget;
    auto* actionRow = new QHBoxLayout(actions);
    actionRow->setContentsMargins(0, 0, 0, 0);
    auto* replay = new TazelButton(QStringLiteral("Try the introduction\u2026"),
                                   TazelButton::Emphasis::secondary, services.display);
    replay_ = replay;
    connect(replay, &TazelButton::clicked, this, [this] {
        // Calling an empty std::function throws, so without a callback the button does nothing.
        if (replayOnboarding_) {
            replayOnboarding_();
        }
    });
    // A link, drawn as one: accent colour, no face.
    auto* feedback = new QToolButton;
    feedback->setText(QStringLiteral("Send feedback\u2026"));
    feedback->setAccessibleName(feedback->text());
    feedback->setAutoRaise(true);
    feedback->setCursor(Qt::PointingHandCursor);
    QPalette linkPalette = feedback->palette();
    linkPalette.setColor(QPalette::ButtonText, TazelPalette::agent());
    feedback->setPalette(linkPalette);
    feedback_ = feedback;
    // The function is copied into the click handler, which runs long after the constructor's
    // reference to the services may have ended.
    const auto openURL = services.openURL;
    connect(feedback, &QToolButton::clicked, this, [this, openURL] {
        // Both a missing opener and one that reports failure lead to the dialog.
        if (openURL && openURL(TazelSupport::feedbackURL())) {
            return;
        }
        // Nothing takes a mail link here: the address, to copy.
        if (!feedbackAddress_) {
            // Made at the first failure and kept, so later clicks present the same dialog. It has
            // no parent widget; the unique pointer owns it and deletes it with the view.
            feedbackAddress_ = std::make_unique<FeedbackAddressDialog>();
        }
        feedbackAddress_->present();
    });
    actionRow->addWidget(replay, 0, Qt::AlignVCenter);
    // The stretch takes up the free width and pushes the feedback link to the far end of the row.
    actionRow->addStretch(1);
    actionRow->addWidget(feedback, 0, Qt::AlignVCenter);
    using_->addRow(actions);

    // Read once, here: a later change of the switch leaves these sections as they are until the
    // view is built again. The shortcut line above differs, since it checks the switch each time
    // its text is made.
    if (ZubExperience::isEnabled(services.defaults)) {
        SettingsSection* section = addSection(QStringLiteral("Instructions and corrections"));
        section->addRow(
            textRow(QStringLiteral("Ask for a shorter message, a different tone, a translation, or a "
                                   "quick answer about the selected text.")));
        section->addRow(textRow(QStringLiteral("Return, a right Ctrl tap, or Ctrl+Return applies. Up in an "
                                               "empty field shows recent instructions. Empty "
                                               "Return fixes the field. Answers appear in the field and "
                                               "never replace your text; Shift + double-tap "
                                               "right Ctrl undoes a change.")));
        section->addRow(
            textRow(QStringLiteral("Undo an automatic change to make Tazel more conservative in that "
                                   "app. Use Never touch this app to exclude it.")));
    } else {
        SettingsSection* section = addSection(QStringLiteral("Text commands"));
        section->addRow(
            textRow(QStringLiteral("Type @ask, @shorter, or @translate Spanish: followed by your text.")));
        section->addRow(textRow(
            QStringLiteral("Calculations like 20% of 85 and formatting like @list run on this computer.")));
    }

    SettingsSection* permissions = addSection(QStringLiteral("Permissions"));
    auto* open = new TazelButton(QStringLiteral("Open Accessibility settings\u2026"),
                                 TazelButton::Emphasis::secondary, services.display);
    accessibility_ = open;
    // Capturing this reference in the handler binds it to the service object, not to the local
    // name, so the handler stays valid after the constructor returns as long as that object lives.
    Accessibility& accessibility = services.accessibility;
    // Most desktops have no panel with the switch: the program asks and switches it on itself,
    // as the status menu's permission item does, and opens the panel where there is one.
    connect(open, &TazelButton::clicked, this, [&accessibility] {
        // The result is not used: the panel is requested on every click, whether or not the
        // permission is already there.
        accessibility.isProcessTrusted(true);
        accessibility.openPermissionSettings();
    });
    auto* permissionRow = new QWidget;
    auto* permissionLayout = new QHBoxLayout(permissionRow);
    permissionLayout->setContentsMargins(0, 0, 0, 0);
    permissionLayout->addWidget(open);
    // Without the stretch the layout could widen the button across the whole row.
    permissionLayout->addStretch(1);
    permissions->addRow(permissionRow);

    SettingsSection* privacy = addSection(QStringLiteral("Privacy"));
    // Whether the managed service is offered is asked once, while building, as with the switch
    // above.
    auto* details = new PrivacyDetails(services.defaults, services.settings.offersManagedService());
    privacy->addRow(details);
}

// Defined here, where the header of FeedbackAddressDialog is included: the unique pointer needs
// the complete type to delete it, and the view's own header only declares it.
TazelHelpView::~TazelHelpView() = default;

} // namespace tazel
