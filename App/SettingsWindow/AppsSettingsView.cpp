/*
 * Builds one row of controls for each application in the catalogue and keeps the controls in step
 * with the policy and writing-mode stores. Control handlers only write to the stores. A later
 * store announcement queues a catalogue refresh, the catalogue publishes its entries to
 * showEntries(), and that reuses, builds or drops rows before refresh() copies the stored values
 * into them. rows_ files the rows by identifier and order_ holds the order shown; showEntries()
 * rebuilds both together, so they have to name the same applications.
 */
#include "App/SettingsWindow/AppsSettingsView.h"

#include "App/SettingsWindow/AppChooser.h"
#include "App/SettingsWindow/DisclosureGroup.h"
#include "App/SettingsWindow/SettingsNote.h"
#include "App/SettingsWindow/SettingsServices.h"
#include "App/SettingsWindow/SettingsToggle.h"
#include "Platform/ApplicationDirectory.h"
#include "Platform/Workspace.h"
#include "TazelKit/Overlay/SymbolImage.h"
#include "TazelKit/Overlay/TazelButton.h"
#include "TazelKit/Overlay/TazelPalette.h"
#include "TazelKit/Settings/SettingsStore.h"
#include "TazelKit/TextAccess/AppPolicyStore.h"
#include "TazelKit/Zub/ZubExperience.h"

#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace tazel {

namespace {

// Marks the picker's first item, which stands for an application without a mode of its own;
// refresh() finds it by this value. It has to differ from the raw value of each mode, because
// findData() returns the first match.
const QString defaultModeData = QStringLiteral("default");

QStringList modeIdentifiers(const WritingModeStore& modes) {
    QStringList identifiers;
    for (const auto& [identifier, mode] : modes.overrides()) {
        identifiers << identifier;
    }
    return identifiers;
}

} // namespace

// The widgets come first and the subscriptions after them, as the callbacks end in code that uses
// rowsHost_ and errorNote_. showsWritingModes_ is fixed here, so rows made later follow the choice
// as it stood when the pane was built.
AppsSettingsView::AppsSettingsView(const SettingsServices& services, SettingsAppCatalog& catalog,
                                   QWidget* parent)
    : SettingsPane(services, parent)
    , catalog_(catalog)
    , showsWritingModes_(!ZubExperience::isEnabled(services.defaults)) {
    section_ = addSection(QStringLiteral("Enabled apps"));
    section_->setFooter(QStringLiteral("Choose where Tazel can help. Other apps are enabled by default."));
    rowsHost_ = new QWidget;
    auto* rows = new QVBoxLayout(rowsHost_);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(10);
    section_->addRow(rowsHost_);
    TazelButton* add = makeButton(QStringLiteral("Add app\u2026"));
    add_ = add;
    connect(add, &TazelButton::clicked, this, [this] { chooseApp(); });
    auto* addRow = new QWidget;
    auto* addLayout = new QHBoxLayout(addRow);
    addLayout->setContentsMargins(0, 0, 0, 0);
    addLayout->addWidget(add);
    addLayout->addStretch(1);
    section_->addRow(addRow);
    errorNote_ = new SettingsNote;
    errorNote_->hide();
    section_->addRow(errorNote_);

    entriesObserver_ = catalog.entries().subscribe(
        [this](const std::vector<SettingsAppCatalog::Entry>& entries) { showEntries(entries); });
    // The stores announce a change before they hold it: the catalogue is refreshed after it.
    modesObserver_ = services.settings.writingModes.selectionPublisher().subscribe([this](const auto&) {
        // std::exchange() hands back the old flag: the first call gets false and merely sets it,
        // and calls from the second on get true and schedule the work.
        if (std::exchange(sawModes_, true)) {
            scheduleCatalogRefresh();
            scheduleRefresh();
        }
    });
    overridesObserver_ = services.policies.overrides.subscribe([this](const auto&) {
        // This store has a flag of its own, so the first announcement of one store does not use up
        // the skip of the other.
        if (std::exchange(sawOverrides_, true)) {
            scheduleCatalogRefresh();
            scheduleRefresh();
        }
    });
    launches_ = services.workspace.observeLaunch([this](const AppRef&) { refreshCatalog(); });
    terminations_ = services.workspace.observeTermination([this](const AppRef&) { refreshCatalog(); });
    // The two store subscriptions skip their first call, so this direct call is what asks for the
    // first catalogue.
    refreshCatalog();
}

// Nothing is read back here: the rows change when the catalogue publishes entries to the
// subscription made in the constructor.
void AppsSettingsView::refreshCatalog() {
    catalog_.refresh(services_.policies, modeIdentifiers(services_.settings.writingModes));
}

// Folds a burst of announcements into one refresh: of three calls before the event loop runs
// again, the first queues the work and the other two return at the flag. With `this` as the
// context object, Qt drops the queued call if the view is destroyed first.
void AppsSettingsView::scheduleCatalogRefresh() {
    if (std::exchange(catalogRefreshPending_, true)) {
        return;
    }
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the work, so that a change announced during the refresh can queue
            // another one.
            catalogRefreshPending_ = false;
            refreshCatalog();
        },
        Qt::QueuedConnection);
}

QIcon AppsSettingsView::fallbackIcon() const {
    return QIcon(
        SymbolImage::render(QStringLiteral("app"), 24, TazelPalette::secondary(), devicePixelRatioF()));
}

// Builds and wires the widgets but leaves the switch and pickers without their stored values, so
// refresh() has to follow. The handlers capture a copy of the identifier, since both the entry and
// the local Row are gone by the time they run.
AppsSettingsView::Row AppsSettingsView::makeRow(const SettingsAppCatalog::Entry& entry) {
    const QString id = entry.id;
    AppPolicyStore& policies = services_.policies;
    WritingModeStore& modes = services_.settings.writingModes;
    Row row;
    row.widget = new QWidget;
    auto* layout = new QVBoxLayout(row.widget);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(8);
    row.separator = new QWidget;
    row.separator->setFixedHeight(1);
    // A plain child widget does not paint its own Window colour unless this is set; without it the
    // one-pixel rule would not show.
    row.separator->setAutoFillBackground(true);
    QPalette rule = row.separator->palette();
    rule.setColor(QPalette::Window, TazelPalette::rule());
    row.separator->setPalette(rule);
    layout->addWidget(row.separator);

    row.enabled = new SettingsToggle(entry.title);
    connect(row.enabled, &SettingsToggle::toggled, this,
            [&policies, id](bool on) { policies.setEnabled(on, id); });
    layout->addWidget(row.enabled);

    if (showsWritingModes_) {
        row.writingMode = new QComboBox;
        // Has to stay at index 0 with an empty text for now: refresh() writes the name of the
        // current default mode into that item.
        row.writingMode->addItem(QString(), defaultModeData);
        for (const WritingMode mode : WritingMode::allCases()) {
            row.writingMode->addItem(mode.title(), mode.rawValue());
        }
        QComboBox* picker = row.writingMode;
        // QComboBox emits activated for a choice by the user but not for setCurrentIndex(), so
        // refresh() can select an item without writing back to the store.
        connect(picker, &QComboBox::activated, this, [&modes, picker, id](int index) {
            if (id.isEmpty()) {
                return;
            }
            modes.set(WritingMode::fromRawValue(picker->itemData(index).toString()), id);
        });
        layout->addWidget(makeLabeledRow(QStringLiteral("Writing mode"), row.writingMode));
    }

    row.textAccess = new DisclosureGroup(QStringLiteral("Text access"));
    row.textAccess->addRow(new SettingsNote(id));
    row.method = new QComboBox;
    for (const AppPolicy policy : AppPolicy::allCases()) {
        row.method->addItem(policy.title(), policy.rawValue());
    }
    QComboBox* method = row.method;
    // activated also fires when the user picks the item already shown. That stores the policy in
    // effect as an explicit override, which makes the reset button appear on the next refresh().
    connect(method, &QComboBox::activated, this, [this, method, id](int index) {
        setOverride(id, AppPolicy::fromRawValue(method->itemData(index).toString()));
    });
    row.textAccess->addRow(makeLabeledRow(QStringLiteral("Method"), row.method));
    TazelButton* reset = makeButton(QStringLiteral("Reset to default"));
    row.reset = reset;
    connect(reset, &TazelButton::clicked, this, [this, id] { setOverride(id, std::nullopt); });
    auto* resetRow = new QWidget;
    auto* resetLayout = new QHBoxLayout(resetRow);
    resetLayout->setContentsMargins(0, 0, 0, 0);
    resetLayout->addWidget(reset);
    resetLayout->addStretch(1);
    row.textAccess->addRow(resetRow);
    layout->addWidget(row.textAccess);
    showEntry(row, entry);
    return row;
}

// Used for new and reused rows alike. The visible captions are the same in each row, so the
// accessible names carry the title: for an entry titled Files the picker becomes "Writing mode for
// Files".
void AppsSettingsView::showEntry(const Row& row, const SettingsAppCatalog::Entry& entry) const {
    row.enabled->setText(entry.title);
    row.enabled->setIcon(entry.icon.isNull() ? fallbackIcon() : entry.icon);
    row.enabled->setAccessibleName(QStringLiteral("Enable Tazel in ") + entry.title);
    if (row.writingMode) {
        row.writingMode->setAccessibleName(QStringLiteral("Writing mode for ") + entry.title);
    }
    row.textAccess->header()->setAccessibleName(QStringLiteral("Text access for ") + entry.title);
}

// Edits a copy of the whole map and sets it back once, so subscribers are told about the finished
// map. An empty policy removes the override, and removing one that is not there leaves the map as
// it was.
void AppsSettingsView::setOverride(const QString& identifier, std::optional<AppPolicy> policy) {
    // An explicit choice is stored even when it equals the built-in or automatic value; the
    // policy remembered for the switch is left alone.
    AppPolicyStore::Overrides overrides = services_.policies.overrides.value();
    if (policy) {
        overrides.insert_or_assign(identifier, *policy);
    } else {
        overrides.erase(identifier);
    }
    services_.policies.overrides.set(std::move(overrides));
}

// Matches the rows to the new entries while keeping existing widgets, so an open text access group
// stays open. With rows a and b and entries b and c, b moves to kept, c is built, and a is left in
// rows_ to be deleted. Identifiers have to be distinct, because each row is filed under its own.
void AppsSettingsView::showEntries(const std::vector<SettingsAppCatalog::Entry>& entries) {
    auto* layout = static_cast<QVBoxLayout*>(rowsHost_->layout());
    std::map<QString, Row> kept;
    order_.clear();
    for (const auto& entry : entries) {
        auto found = rows_.find(entry.id);
        Row row = found != rows_.end() ? found->second : makeRow(entry);
        if (found != rows_.end()) {
            rows_.erase(found);
            showEntry(row, entry); // an application installed since has its own name and icon now
        }
        // Taking the widget out and adding it again puts it last; done for each entry in turn,
        // this leaves the layout in entry order.
        layout->removeWidget(row.widget);
        layout->addWidget(row.widget);
        // Has to run before the append below: order_ is still empty for the first entry, and that
        // is what hides its separator.
        row.separator->setVisible(!order_.isEmpty());
        order_ << entry.id;
        kept.emplace(entry.id, row);
    }
    for (auto& [id, row] : rows_) {
        // deleteLater() waits for the event loop, so the row is hidden at once to keep it from
        // showing until then.
        row.widget->hide();
        row.widget->deleteLater();
    }
    rows_ = std::move(kept);
    refresh();
}

QStringList AppsSettingsView::rowIDs() const {
    return order_;
}

// The pointer leads into rows_ and is good only until the next showEntries(), which replaces the
// map. An unknown identifier gives null.
const AppsSettingsView::Row* AppsSettingsView::row(const QString& identifier) const {
    const auto found = rows_.find(identifier);
    return found == rows_.end() ? nullptr : &found->second;
}

// The chooser deletes itself when closed, so callers must not keep the pointer beyond that. As a
// child of this view it cannot outlive the `this` its callbacks capture.
AppChooser* AppsSettingsView::chooseApp() {
    auto* chooser = new AppChooser(catalog_.installedApplications(), fallbackIcon(), this);
    chooser->setAttribute(Qt::WA_DeleteOnClose);
    chooser->onChosen = [this](const QString& identifier) { addChosenApp(identifier); };
    chooser->onOther = [this] { chooseEntryFile(); };
    chooser->open();
    return chooser;
}

QFileDialog* AppsSettingsView::chooseEntryFile() {
    auto* dialog = new QFileDialog(this, QStringLiteral("Choose an app"), applicationsFolder,
                                   QStringLiteral("Applications (*.desktop)"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setLabelText(QFileDialog::Accept, QStringLiteral("Add"));
    // finished is emitted for a cancelled dialog too, hence the check of the result before the
    // path is used.
    connect(dialog, &QFileDialog::finished, this, [this, dialog](int result) {
        const QStringList chosen = dialog->selectedFiles();
        if (result == QDialog::Accepted && !chosen.isEmpty()) {
            addChosenEntry(chosen.first());
        }
    });
    dialog->open();
    return dialog;
}

// A file that yields no identifier leaves the policies alone and only records an error, which
// refresh() then displays.
void AppsSettingsView::addChosenEntry(const QString& entryPath) {
    const auto identifier = services_.applications.identifier(entryPath);
    if (!identifier) {
        appSelectionError_ = QStringLiteral("Choose an application.");
        refresh();
        return;
    }
    addChosenApp(*identifier);
}

void AppsSettingsView::addChosenApp(const QString& identifier) {
    appSelectionError_.reset();
    if (!services_.policies.overrides.value().contains(identifier)) {
        services_.policies.setEnabled(false, identifier);
    }
    catalog_.refresh(services_.policies, {});
    // Needed even if the rows stay the same, because it takes away the error of an earlier failed
    // choice.
    refresh();
}

void AppsSettingsView::refresh() {
    const AppPolicyStore& policies = services_.policies;
    const WritingModeStore& modes = services_.settings.writingModes;
    for (const auto& [id, row] : rows_) {
        const AppPolicy policy = policies.policy(id);
        // The switch shows the policy in effect, with or without an override: whatever is not
        // disabled counts as on.
        row.enabled->showValue(policy != AppPolicy::disabled);
        if (row.writingMode) {
            row.writingMode->setItemText(0, QStringLiteral("Default (") + modes.defaultMode().title() + u')');
            const auto found = modes.overrides().find(id);
            row.writingMode->setCurrentIndex(row.writingMode->findData(
                found == modes.overrides().end() ? defaultModeData : found->second.rawValue()));
        }
        row.method->setCurrentIndex(row.method->findData(policy.rawValue()));
        // There is something to reset only when the map holds an explicit choice; a policy from
        // elsewhere shows in the picker without the button.
        row.reset->setVisible(policies.overrides.value().contains(id));
    }
    errorNote_->setText(appSelectionError_.value_or(QString()));
    errorNote_->setVisible(appSelectionError_.has_value());
}

} // namespace tazel
