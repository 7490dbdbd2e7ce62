#pragma once

#include "App/SettingsWindow/SettingsAppCatalog.h"
#include "App/SettingsWindow/SettingsPane.h"
#include "Platform/ObservationToken.h"
#include "TazelKit/TextAccess/AppPolicy.h"

#include <map>
#include <optional>

class QComboBox;
class QFileDialog;

namespace tazel {

class AppChooser;
class DisclosureGroup;
class SettingsNote;
class SettingsToggle;

// The Apps tab: per application, Tazel on or off, its writing mode (only while the
// decision-service experience is off) and how its text is read and written; and "Add app…".
class AppsSettingsView final : public SettingsPane {
    Q_OBJECT
public:
    // The folder the file dialog for a desktop entry opens in.
    static inline const QString applicationsFolder = QStringLiteral("/usr/share/applications");

    // One application's row.
    struct Row {
        QWidget* widget = nullptr;
        QWidget* separator = nullptr; // the rule above every row but the first
        SettingsToggle* enabled = nullptr;
        QComboBox* writingMode = nullptr; // only while the experience is off
        DisclosureGroup* textAccess = nullptr;
        QComboBox* method = nullptr;
        QAbstractButton* reset = nullptr;
    };

    AppsSettingsView(const SettingsServices& services, SettingsAppCatalog& catalog,
                     QWidget* parent = nullptr);

    void refresh() override;

    // Opens the chooser of installed applications without waiting for it; its answer goes to
    // `addChosenApp`, its "Other…" to `chooseEntryFile`.
    AppChooser* chooseApp();
    // Opens the file dialog for a desktop entry without waiting for it; its answer goes to
    // `addChosenEntry`.
    QFileDialog* chooseEntryFile();
    // Adds a chosen application, switched off, unless it has a policy of its own already.
    void addChosenApp(const QString& identifier);
    // Adds the application of a chosen desktop entry the same way.
    void addChosenEntry(const QString& entryPath);

    const std::optional<QString>& appSelectionError() const { return appSelectionError_; }
    // The rows in the order shown.
    QStringList rowIDs() const;
    const Row* row(const QString& identifier) const;
    QAbstractButton* addButton() const { return add_; }
    SettingsNote* errorNote() const { return errorNote_; }

private:
    // The icon of an application that has none of its own: the "app" symbol.
    QIcon fallbackIcon() const;
    Row makeRow(const SettingsAppCatalog::Entry& entry);
    // The parts of a row that show the entry: its title, icon and the accessible names.
    void showEntry(const Row& row, const SettingsAppCatalog::Entry& entry) const;
    void refreshCatalog();
    void scheduleCatalogRefresh();
    void showEntries(const std::vector<SettingsAppCatalog::Entry>& entries);
    void setOverride(const QString& identifier, std::optional<AppPolicy> policy);

    SettingsAppCatalog& catalog_;
    const bool showsWritingModes_;
    SettingsSection* section_ = nullptr;
    QWidget* rowsHost_ = nullptr;
    QAbstractButton* add_ = nullptr;
    SettingsNote* errorNote_ = nullptr;
    std::optional<QString> appSelectionError_;
    std::map<QString, Row> rows_;
    QStringList order_;
    bool catalogRefreshPending_ = false;
    bool sawModes_ = false;
    bool sawOverrides_ = false;
    Subscription entriesObserver_;
    Subscription modesObserver_;
    Subscription overridesObserver_;
    ObservationTokenPtr launches_;
    ObservationTokenPtr terminations_;
};

} // namespace tazel
