/*
 * Shows the writing preferences and the background fix behaviour, with the settings store as the
 * single source of what is displayed. Data runs in a circle: a user's action writes to the store,
 * and refresh copies the store back into the widgets. Writing back must not look like another user
 * action, so refresh blocks the signals of the editor and the slider while it sets them. When
 * ZubExperience is on, the pane holds just a note and none of these widgets exist.
 */
#include "App/SettingsWindow/WritingSettingsView.h"

#include "App/SettingsWindow/SettingsNote.h"
#include "App/SettingsWindow/SettingsPalette.h"
#include "App/SettingsWindow/SettingsServices.h"
#include "App/SettingsWindow/SettingsToggle.h"
#include "App/SettingsWindow/SymbolLabel.h"
#include "Platform/UserDefaults.h"
#include "TazelKit/Overlay/TazelPalette.h"
#include "TazelKit/Settings/SettingsStore.h"
#include "TazelKit/Support/Characters.h"
#include "TazelKit/Zub/ZubExperience.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>

namespace tazel {

namespace {

// The slider counts whole steps and these constants turn them into seconds: step 3 is 0.5 + 3 *
// 0.25 = 1.25, and step 14 is 4.0. The clamp in refresh writes both ends out as numbers, so a
// change here has to be made there too.
constexpr double minimumDelay = 0.5;
constexpr double delayStep = 0.25;
constexpr int delaySteps = 14; // 0.5 ... 4.0

QString behaviorDescription(BackgroundBehavior behavior) {
    switch (behavior) {
    case BackgroundBehavior::off:
        return QStringLiteral("Tazel waits for your shortcut.");
    case BackgroundBehavior::prepare:
        return QStringLiteral(
            "Prepares short drafts while your cursor is at the end. Your shortcut applies the result.");
    case BackgroundBehavior::suggest:
        return QStringLiteral("Suggests fixes after a pause. Choose a suggestion to apply it.");
    case BackgroundBehavior::auto_:
        return QStringLiteral("Applies fixes automatically after you pause typing.");
    }
    // Reached only by a value outside the four cases, which leaves the note empty.
    return {};
}

} // namespace

WritingSettingsView::WritingSettingsView(const SettingsServices& services, QWidget* parent)
    : SettingsPane(services, parent) {
    if (ZubExperience::isEnabled(services.defaults)) {
        auto* note = new SettingsNote(QStringLiteral(
            "Tazel fixes typos as you pause. Double-tap right Ctrl to fix the field now; hold it for an "
            "instruction or a question. Changes apply right away."));
        note->setContentsMargins(4, 0, 4, 0);
        addWidget(note);
        // Leaving here means the editor is not made, and refresh takes that as the sign that there
        // is nothing to update.
        return;
    }
    // Both builders must run before refresh, which tests just the editor and then uses the widgets
    // of both sections.
    buildPreferences();
    buildBehavior();
    refreshOn(services.settings.objectWillChange());
    refresh();
}

QString WritingSettingsView::delayText(double seconds) {
    // The C library's rounding (to even), which Qt's own formatting does not follow: 1.25 is "1.2".
    char text[32];
    // Two significant digits, with trailing zeros dropped: 0.75 gives "0.75 s", 1.75 gives "1.8 s"
    // and 4.0 gives "4 s".
    std::snprintf(text, sizeof text, "%.2g s", seconds);
    return QString::fromLatin1(text);
}

void WritingSettingsView::buildPreferences() {
    SettingsSection* section = addSection(QStringLiteral("Writing preferences"));
    editor_ = new QPlainTextEdit;
    editor_->setFixedHeight(88);
    editor_->setAccessibleName(QStringLiteral("Writing preferences"));
    // The text is set before the signal is connected. The other way round, preferencesEdited would
    // call refresh while the counter and the other widgets don't exist yet.
    editor_->setPlainText(services_.settings.customInstructions.value());
    editor_->setFrameShape(QFrame::StyledPanel);
    connect(editor_, &QPlainTextEdit::textChanged, this, &WritingSettingsView::preferencesEdited);
    section->addRow(editor_);

    auto* row = new QWidget;
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->addWidget(
        new SettingsNote(QStringLiteral("For example: Keep it casual. Use British spelling.")), 1,
        Qt::AlignTop);
    rowLayout->addSpacing(8);
    counter_ = new QLabel;
    counter_->setFont(SettingsPalette::captionFont()); // its digits are all one width
    counter_->setForegroundRole(QPalette::PlaceholderText);
    rowLayout->addWidget(counter_, 0, Qt::AlignTop);
    section->addRow(row);

    omitted_ = new SymbolLabel(QStringLiteral("info.circle"), QString(), TazelPalette::secondary(),
                               SettingsPalette::captionFont());
    section->addRow(omitted_);
    section->setFooter(
        QStringLiteral("Included with writing requests to your AI connection. Not used for Ask."));
}

void WritingSettingsView::preferencesEdited() {
    const QString text = editor_->toPlainText();
    const qsizetype limit = SettingsStore::maximumCustomInstructions;
    // The excess is counted from the editor's text before refresh can replace it with the stored
    // one, after which it could no longer be known. Five characters over the limit give 5; a text
    // at or under the limit gives 0, which hides the message again.
    omittedCharacters_ = std::max<qsizetype>(0, Characters::count(text) - limit);
    services_.settings.customInstructions.set(text);
    refresh();
}

void WritingSettingsView::buildBehavior() {
    SettingsStore& settings = services_.settings;
    behaviorSection_ = addSection(QStringLiteral("Fix behavior"));
    behavior_ = new QComboBox;
    for (const BackgroundBehavior behavior : BackgroundBehavior::allCases()) {
        // The raw value travels with each item as its data, so choosing and finding a mode don't
        // depend on the order or the wording of the titles.
        behavior_->addItem(behavior.title(), behavior.rawValue());
    }
    // The activated signal comes from a user's choice and not from setCurrentIndex, so refresh can
    // select the mode without writing it back and needs no signal blocker for it.
    connect(behavior_, &QComboBox::activated, this, [this, &settings](int index) {
        if (const auto chosen = BackgroundBehavior::fromRawValue(behavior_->itemData(index).toString())) {
            settings.setBackgroundBehavior(*chosen);
        }
    });
    behaviorSection_->addLabeledRow(QStringLiteral("Mode"), behavior_);
    behaviorNote_ = new SettingsNote;
    behaviorSection_->addRow(behaviorNote_);
    prepareNote_ = new SettingsNote(QStringLiteral(
        "Up to 800 characters, with no selection. Ask, List, Undo and typed commands run when you ask."));
    behaviorSection_->addRow(prepareNote_);

    pauseRows_ = new QWidget;
    auto* pauseLayout = new QVBoxLayout(pauseRows_);
    pauseLayout->setContentsMargins(0, 0, 0, 0);
    pauseLayout->setSpacing(10);
    auto* delay = new QWidget;
    delay->setFixedWidth(215);
    auto* delayLayout = new QHBoxLayout(delay);
    delayLayout->setContentsMargins(0, 0, 0, 0);
    slider_ = new QSlider(Qt::Horizontal);
    slider_->setRange(0, delaySteps);
    slider_->setPageStep(1);
    slider_->setAccessibleName(QStringLiteral("Pause before checking"));
    // This signal also fires when the value is set from code, which is why refresh blocks it. The
    // reference captured is to the store itself, which must outlive the slider.
    connect(slider_, &QSlider::valueChanged, this,
            [&settings](int step) { settings.alwaysOnDelay.set(minimumDelay + step * delayStep); });
    delayLabel_ = new QLabel;
    delayLabel_->setFixedWidth(42);
    // The fixed width and right alignment keep the slider from changing size as the text goes from
    // "1 s" to "0.75 s".
    delayLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    delayLayout->addWidget(slider_, 1, Qt::AlignVCenter);
    delayLayout->addWidget(delayLabel_, 0, Qt::AlignVCenter);
    pauseLayout->addWidget(makeLabeledRow(QStringLiteral("Pause before checking"), delay));
    earlyStatus_ = new SettingsToggle(QStringLiteral("Show status during a pause"));
    connect(earlyStatus_, &SettingsToggle::toggled, this,
            [&settings](bool on) { settings.showEarlyTypingStatus.set(on); });
    pauseLayout->addWidget(earlyStatus_);
    pauseLayout->addWidget(new SettingsNote(QStringLiteral("Unfinished sentences get 3 extra seconds.")));
    behaviorSection_->addRow(pauseRows_);
}

void WritingSettingsView::refresh() {
    if (!editor_) {
        return; // only the note is shown
    }
    const SettingsStore& settings = services_.settings;
    const QString& stored = settings.customInstructions.value();
    if (editor_->toPlainText() != stored) {
        // Only a text the store changed is put back, so the caret stays where the user types.
        const QSignalBlocker blocker(editor_);
        const int caret = editor_->textCursor().position();
        editor_->setPlainText(stored);
        QTextCursor cursor = editor_->textCursor();
        // setPlainText moves the caret to the start, so its old position is restored, limited to
        // the new length: caret 10 in a text now 7 long goes to 7.
        cursor.setPosition(std::min<int>(caret, stored.size()));
        editor_->setTextCursor(cursor);
    }
    const qsizetype count = Characters::count(stored);
    const qsizetype limit = SettingsStore::maximumCustomInstructions;
    counter_->setText(QStringLiteral("%1/%2").arg(count).arg(limit));
    counter_->setAccessibleName(QStringLiteral("%1 of %2 characters").arg(count).arg(limit));
    omitted_->setText(QStringLiteral("%1-character limit. The last %2 characters weren\u2019t saved.")
                          .arg(limit)
                          .arg(omittedCharacters_));
    // The count dates from the last edit in this pane, not from the stored text, so the message
    // stays through other refreshes until the next edit.
    omitted_->setVisible(omittedCharacters_ >= 1);

    const BackgroundBehavior behavior = settings.backgroundBehavior();
    // The mode decides what is visible below: the draft limits for prepare, the pause controls for
    // suggest and auto, neither for off.
    behavior_->setCurrentIndex(behavior_->findData(behavior.rawValue()));
    behaviorNote_->setText(behaviorDescription(behavior));
    prepareNote_->setVisible(behavior == BackgroundBehavior::prepare);
    const bool pauses = behavior == BackgroundBehavior::suggest || behavior == BackgroundBehavior::auto_;
    pauseRows_->setVisible(pauses);
    const double delay = settings.alwaysOnDelay.value();
    {
        // The slider knows only whole steps. Unblocked, a stored delay of 1.1 would move it to
        // step 2 and be overwritten with 1.0 just by being shown.
        const QSignalBlocker blocker(slider_);
        // The delay is limited to the slider's range and rounded to the nearest step: 1.25 gives
        // 3, 1.1 gives 2.4 and so 2, and 5.0 is first cut to 4.0 and gives 14.
        slider_->setValue(
            static_cast<int>(std::lround((std::clamp(delay, 0.5, 4.0) - minimumDelay) / delayStep)));
    }
    // The label shows the stored delay itself, without the limiting and rounding done for the
    // slider, so the two can differ slightly.
    delayLabel_->setText(delayText(delay));
    earlyStatus_->showValue(settings.showEarlyTypingStatus.value());
    // The switch keeps showing its stored value but can't be changed while showHUD is off.
    earlyStatus_->setEnabled(settings.showHUD.value());
    // Off is tested first, since no background checks run then and the connection makes no
    // difference to the footer.
    if (behavior == BackgroundBehavior::off) {
        behaviorSection_->setFooter({});
    } else if (settings.providerChoice.value() == ProviderChoice::local) {
        behaviorSection_->setFooter(QStringLiteral("Checks run on this computer."));
    } else {
        behaviorSection_->setFooter(
            QStringLiteral("Background checks send text to your AI connection and use its allowance."));
    }
}

} // namespace tazel
