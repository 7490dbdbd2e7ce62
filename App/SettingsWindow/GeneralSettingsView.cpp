/*
 * Builds the shortcut, startup and usage sections once and refills all their controls from the
 * stores in a single refresh(). Control handlers change the stores or open something else and
 * leave the other controls alone; changes in the stores or the navigation, and the application
 * becoming active, lead back to refresh(). Each refresh() ends in restartAllowanceRefresh(), which
 * fetches the usage only when the provider, the usage revision or the presented state differs from
 * the last run. The build methods have to run before the first refresh(), which uses nearly all of
 * their widgets without a null check.
 */
#include "App/SettingsWindow/GeneralSettingsView.h"

#include "App/SettingsWindow/DisclosureGroup.h"
#include "App/SettingsWindow/SettingsNavigation.h"
#include "App/SettingsWindow/SettingsNote.h"
#include "App/SettingsWindow/SettingsPalette.h"
#include "App/SettingsWindow/SettingsServices.h"
#include "App/SettingsWindow/SettingsToggle.h"
#include "App/SettingsWindow/ShortcutHelp.h"
#include "App/SettingsWindow/ShortcutRecorder.h"
#include "App/SettingsWindow/SymbolLabel.h"
#include "Platform/GlobalShortcuts.h"
#include "Platform/UserDefaults.h"
#include "TazelKit/Hotkey/HotkeyController.h"
#include "TazelKit/Overlay/TazelButton.h"
#include "TazelKit/Overlay/TazelPalette.h"
#include "TazelKit/Providers/BetaUsageStore.h"
#include "TazelKit/Providers/BetaUsageText.h"
#include "TazelKit/Providers/LocalProvider.h"
#include "TazelKit/Settings/SettingsStore.h"
#include "TazelKit/Support/Async/Cancellation.h"
#include "TazelKit/Zub/ZubExperience.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tazel {

namespace {

// Callers add their rows through widget->layout(), so the layout is installed here. Without a
// parent the widget belongs to nobody until a layout or section takes it in.
QWidget* column(QWidget* parent = nullptr) {
    auto* widget = new QWidget(parent);
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    return widget;
}

QLabel* valueLabel() {
    auto* label = new QLabel;
    // Shows the text as it is; by default QLabel would render text that looks like markup.
    label->setTextFormat(Qt::PlainText);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

} // namespace

GeneralSettingsView::GeneralSettingsView(const SettingsServices& services, SettingsNavigation& navigation,
                                         std::function<void()> openConnection, QWidget* parent)
    : SettingsPane(services, parent)
    , navigation_(navigation)
    , openConnection_(std::move(openConnection)) {
    buildShortcuts();
    buildStartup();
    buildUsage();
    refreshOn(services.settings.objectWillChange());
    refreshOn(services.settings.writingModes.objectWillChange());
    refreshOn(services.usage.objectWillChange());
    refreshOn(navigation.objectWillChange());
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        // Only the change to active matters, as the user may be coming back from the desktop's
        // settings; the other states are ignored.
        if (state == Qt::ApplicationActive) {
            noteApplicationActive();
        }
    });
    // The controls have no stored values up to here.
    refresh();
}

// The handlers capture the store by reference and write straight to it.
void GeneralSettingsView::buildShortcuts() {
    SettingsStore& settings = services_.settings;
    SettingsSection* section = addSection(QStringLiteral("Shortcuts"));
    doubleTap_ = new SettingsToggle(QStringLiteral("Double-tap right Ctrl"));
    connect(doubleTap_, &SettingsToggle::toggled, this,
            [&settings](bool on) { settings.doubleTapRightCommand.set(on); });
    section->addRow(doubleTap_);

    // With the experience on, defaultMode_ and localToolsMode_ both stay null. They are made
    // together, so refresh() tests the first to cover both.
    if (!ZubExperience::isEnabled(services_.defaults)) {
        defaultMode_ = new QComboBox;
        for (const WritingMode mode : WritingMode::allCases()) {
            defaultMode_->addItem(mode.title(), mode.rawValue());
        }
        // activated reports choices by the user and not setCurrentIndex(), so refresh() can select
        // the stored mode without storing it again.
        connect(defaultMode_, &QComboBox::activated, this, [this, &settings](int index) {
            const auto mode = WritingMode::fromRawValue(defaultMode_->itemData(index).toString());
            if (mode) {
                // A new default keeps every application's own mode.
                settings.writingModes.setDefault(*mode);
            }
        });
        section->addLabeledRow(QStringLiteral("Default mode"), defaultMode_);
        localToolsMode_ = new SettingsNote(QStringLiteral(
            "With the local tools as the connection, the double tap fixes spelling. Modes need "
            "an AI connection."));
        section->addRow(localToolsMode_);
    }

    customShortcut_ = new DisclosureGroup(QStringLiteral("Custom shortcut"));
    recorder_ = new ShortcutRecorder(services_.shortcuts, HotkeyController::fixName);
    customShortcut_->addRow(recorder_);
    customShortcut_->addRow(
        new SettingsNote(QStringLiteral("If your shortcut includes Shift, undo from Tazel\u2019s menu.")));
    section->addRow(customShortcut_);

    // Looks up the shortcut under the same name the recorder above was given, so both deal with
    // one shortcut.
    help_ = new ShortcutHelp(settings, services_.defaults, services_.shortcuts,
                             services_.shortcuts.shortcut(HotkeyController::fixName));
    section->addFooterWidget(help_);
}

// Makes its section by hand and puts it into the pane with addWidget() at the end, where the other
// two build methods use addSection().
void GeneralSettingsView::buildStartup() {
    SettingsStore& settings = services_.settings;
    auto* section = new SettingsSection(QStringLiteral("Startup and feedback"));
    launchAtLogin_ = new SettingsToggle(QStringLiteral("Launch at login"));
    connect(launchAtLogin_, &SettingsToggle::toggled, this, [&settings](bool on) {
        // Runs to its end even when the pane goes away; the store outlives it.
        spawn([&settings, on]() -> Task<void> { co_await settings.setLaunchAtLogin(on); });
    });
    section->addRow(launchAtLogin_);

    approvalRow_ = column();
    TazelButton* allow = makeButton(QStringLiteral("Allow in Autostart\u2026"));
    connect(allow, &TazelButton::clicked, this, [&settings] {
        // The function can be unset, in which case the click does nothing.
        if (settings.loginItem().openApprovalSettings) {
            settings.loginItem().openApprovalSettings();
        }
    });
    approvalRow_->layout()->addWidget(allow);
    approvalRow_->layout()->addWidget(
        new SettingsNote(QStringLiteral("Allow Tazel in the desktop\u2019s settings to launch at login.")));
    section->addRow(approvalRow_);

    // Starts without text; refresh() fills it and shows it only while the store holds an error.
    loginItemError_ = new SettingsNote;
    section->addRow(loginItemError_);

    showFeedback_ = new SettingsToggle(QStringLiteral("Show feedback"));
    connect(showFeedback_, &SettingsToggle::toggled, this,
            [&settings](bool on) { settings.showHUD.set(on); });
    section->addRow(showFeedback_);
    showReview_ = new SettingsToggle(QStringLiteral("Show review after fixes"));
    connect(showReview_, &SettingsToggle::toggled, this,
            [&settings](bool on) { settings.showCorrectionReview.set(on); });
    section->addRow(showReview_);
    section->addRow(new SettingsNote(
        QStringLiteral("Adds a Review button to compare changes and undo a completed correction.")));

    addWidget(section);
}

void GeneralSettingsView::noteApplicationActive() {
    // The section shows the login item's status as asked afresh: the user may have changed it in
    // the desktop's settings meanwhile.
    ++loginItemRevision_;
    refresh();
}

// Builds two alternative groups, managedRows_ for the managed provider and otherRows_ for the
// others. Both exist from the start and refresh() shows one of them, so switching the provider
// builds nothing anew.
void GeneralSettingsView::buildUsage() {
    BetaUsageStore& usage = services_.usage;
    usage_ = addSection(QStringLiteral("Usage"));

    managedRows_ = column();
    figures_ = column(managedRows_);
    used_ = valueLabel();
    remaining_ = valueLabel();
    figures_->layout()->addWidget(makeLabeledRow(QStringLiteral("Calls used this month"), used_));
    figures_->layout()->addWidget(makeLabeledRow(QStringLiteral("Calls remaining"), remaining_));
    managedRows_->layout()->addWidget(figures_);
    noStatus_ = new SettingsNote(QStringLiteral("Up to 2,000 free AI calls each month."));
    managedRows_->layout()->addWidget(noStatus_);

    exhaustedRow_ = column(managedRows_);
    exhaustedRow_->layout()->addWidget(new SymbolLabel(QStringLiteral("info.circle"),
                                                       QStringLiteral("Monthly allowance used"),
                                                       TazelPalette::ink(), SettingsPalette::bodyFont()));
    exhaustedNote_ = new SettingsNote;
    exhaustedRow_->layout()->addWidget(exhaustedNote_);
    managedRows_->layout()->addWidget(exhaustedRow_);
    auto* error = new SymbolLabel(QStringLiteral("exclamationmark.circle"), QString(), TazelPalette::error(),
                                  SettingsPalette::bodyFont());
    errorRow_ = error;
    // Relies on SymbolLabel containing a QLabel child: findChild() returns null if there is none,
    // and refresh() writes to the result unchecked.
    errorText_ = error->findChild<QLabel*>();
    managedRows_->layout()->addWidget(errorRow_);
    updating_ = new SettingsNote(QStringLiteral("Updating usage\u2026"));
    managedRows_->layout()->addWidget(updating_);

    auto* buttons = new QWidget;
    auto* buttonRow = new QHBoxLayout(buttons);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    // From here on `refresh` means this button and not the pane's method; usage.refresh() in the
    // handler is the store's.
    TazelButton* refresh = makeButton(QStringLiteral("Refresh"));
    refreshButton_ = refresh;
    // A click does not go through refreshKey_, so it asks for the usage even when nothing in the
    // key has changed.
    connect(refresh, &TazelButton::clicked, this,
            [&usage] { spawn([&usage]() -> Task<void> { co_await usage.refresh(); }); });
    TazelButton* change = makeButton(QStringLiteral("Change connection\u2026"));
    // openConnection_ has to be set by whoever creates the pane, as calling an empty std::function
    // throws.
    connect(change, &TazelButton::clicked, this, [this] { openConnection_(); });
    buttonRow->addWidget(refresh, 0, Qt::AlignVCenter);
    buttonRow->addWidget(change, 0, Qt::AlignVCenter);
    buttonRow->addStretch(1);
    managedRows_->layout()->addWidget(buttons);
    usage_->addRow(managedRows_);

    otherRows_ = column();
    connection_ = valueLabel();
    otherRows_->layout()->addWidget(makeLabeledRow(QStringLiteral("Connection"), connection_));
    TazelButton* otherChange = makeButton(QStringLiteral("Change connection\u2026"));
    // This group needs a button of its own because the one above is hidden together with
    // managedRows_.
    connect(otherChange, &TazelButton::clicked, this, [this] { openConnection_(); });
    otherRows_->layout()->addWidget(otherChange);
    usage_->addRow(otherRows_);
}

// Joins the three values that decide whether a new fetch is due. With a provider whose raw value
// is x, revision 3 and the window presented, the key is x-3-true; hiding the window makes it
// x-3-false.
QString GeneralSettingsView::refreshKey() const {
    return services_.settings.providerChoice.value().rawValue() + u'-' +
           QString::number(services_.usage.revision().value()) + u'-' +
           (navigation_.isPresented.value() ? QStringLiteral("true") : QStringLiteral("false"));
}

// Called at the end of every refresh(), including those set off by the fetch's own progress. The
// key comparison stops that from going round in circles: while the revision stays the same, a
// refresh() caused by the fetch returns here.
void GeneralSettingsView::restartAllowanceRefresh() {
    const QString key = refreshKey();
    if (key == refreshKey_) {
        return;
    }
    // Kept before the test below, so that states without a fetch are remembered too. Going from
    // presented to hidden and back gives two new keys, and the second starts a fetch again.
    refreshKey_ = key;
    if (!navigation_.isPresented.value() ||
        services_.settings.providerChoice.value() != ProviderChoice::managed) {
        // Replaces the task held for the former key as well, not just the key.
        allowanceRefresh_ = ScopedTask(); // a run for the new key that does nothing
        return;
    }
    BetaUsageStore& usage = services_.usage;
    // The handle is kept in allowanceRefresh_, so that the run for the next key takes the place of
    // this one.
    allowanceRefresh_ = spawn([&usage]() -> Task<void> {
        checkCancellation(); // replaced before it started
        co_await usage.refresh();
    });
}

// Writes stored values into the controls and decides which rows are visible. It can run at any
// time and any number of times after the build methods, because it works everything out afresh
// from the stores.
void GeneralSettingsView::refresh() {
    const SettingsStore& settings = services_.settings;
    doubleTap_->showValue(settings.doubleTapRightCommand.value());
    const bool localTools = settings.providerChoice.value() == ProviderChoice::local;
    if (defaultMode_) {
        defaultMode_->setCurrentIndex(defaultMode_->findData(settings.writingModes.defaultMode().rawValue()));
        localToolsMode_->setVisible(localTools);
    }

    // The login item's status is asked afresh each time: the user may change it outside.
    const LoginItemService::Status status =
        settings.loginItem().status ? settings.loginItem().status() : LoginItemService::Status::unavailable;
    // Only enabled counts as on. While approval is pending the switch stays off and the row with
    // the Allow button appears; without a status function the status is unavailable, which gives
    // neither.
    launchAtLogin_->showValue(status == LoginItemService::Status::enabled);
    // Locked while a change is under way, so that a second toggle cannot start another update on
    // top of it.
    launchAtLogin_->setEnabled(!settings.isUpdatingLoginItem().value());
    approvalRow_->setVisible(status == LoginItemService::Status::requiresApproval);
    const auto& loginError = settings.loginItemError().value();
    loginItemError_->setText(loginError.value_or(QString()));
    loginItemError_->setVisible(loginError.has_value());
    showFeedback_->showValue(settings.showHUD.value());
    showReview_->showValue(settings.showCorrectionReview.value());
    // The review choice depends on the feedback switch: with feedback off it is greyed out but
    // still shows its stored value.
    showReview_->setEnabled(settings.showHUD.value());

    const BetaUsageStore& usage = services_.usage;
    const bool managed = settings.providerChoice.value() == ProviderChoice::managed;
    managedRows_->setVisible(managed);
    otherRows_->setVisible(!managed);
    const auto& allowance = usage.status().value();
    const QLocale locale;
    // Either the figures or the general note is visible, depending on whether a status has
    // arrived.
    figures_->setVisible(allowance.has_value());
    noStatus_->setVisible(!allowance.has_value());
    if (allowance) {
        used_->setText(BetaUsageText::count(allowance->used, locale));
        // An exhausted allowance reads 0 whatever count the status still holds. Otherwise a
        // remaining count of 120 reads "Up to 120".
        remaining_->setText(usage.exhausted() ? QStringLiteral("0")
                                              : QStringLiteral("Up to ") +
                                                    BetaUsageText::count(allowance->remaining, locale));
    }
    const auto& error = usage.error().value();
    const bool exhausted = usage.exhausted();
    exhaustedRow_->setVisible(exhausted);
    exhaustedNote_->setText(QStringLiteral("Long requests can use the allowance before 2,000 calls. ") +
                            usage.resetSummary());
    // Exhaustion outranks an error, and an error outranks the updating note, so at most one of the
    // three shows. With both an exhausted allowance and an error, only exhaustedRow_ is visible.
    errorRow_->setVisible(!exhausted && error.has_value());
    // Without an error the old text stays in place, which does no harm as the row is hidden then.
    if (error) {
        errorText_->setText(error->errorDescription());
        errorRow_->setAccessibleName(error->errorDescription());
    }
    // Also shown when a refresh is needed but not yet running, so the note is there before the
    // fetch starts.
    updating_->setVisible(!exhausted && !error &&
                          (usage.isRefreshing().value() || usage.needsRefresh().value()));
    refreshButton_->setText(error ? QStringLiteral("Try again") : QStringLiteral("Refresh"));
    refreshButton_->setAccessibleName(refreshButton_->text());
    // The two captions differ in width, so the layout is told to ask for the button's size again.
    refreshButton_->updateGeometry();
    refreshButton_->setEnabled(!usage.isRefreshing().value());
    connection_->setText(settings.providerChoice.value().title());
    // Three cases: the managed provider gets its reset date and limits, the local tools their own
    // summary, and any other provider the note about its own allowance.
    usage_->setFooter(
        managed
            ? usage.resetSummary() +
                  QStringLiteral(" Long requests may reach your allowance sooner. Local tools are unlimited.")
        : localTools
            ? LocalProvider::summary() + QStringLiteral(" Local tools are unlimited.")
            : QStringLiteral("Local tools are unlimited. Your own AI connection uses its own allowance."));
    restartAllowanceRefresh();
}

} // namespace tazel
