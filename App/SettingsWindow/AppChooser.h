#pragma once

#include "App/SettingsWindow/SettingsAppCatalog.h"

#include <QDialog>

#include <functional>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace tazel {

// The chooser of "Add app…": the installed applications by name and icon, a search over their
// names and identifiers, and "Other…" for a desktop entry elsewhere. It opens without blocking;
// "Add" (or a double click) hands the chosen identifier to `onChosen`, "Other…" calls `onOther`,
// each once the chooser has closed. Cancel changes nothing.
class AppChooser final : public QDialog {
    Q_OBJECT
public:
    // `fallbackIcon` stands for an application without an icon of its own.
    AppChooser(std::vector<SettingsAppCatalog::Entry> applications, const QIcon& fallbackIcon,
               QWidget* parent = nullptr);

    std::function<void(const QString& identifier)> onChosen;
    std::function<void()> onOther;

    QLineEdit* search() const { return search_; }
    QListWidget* list() const { return list_; }
    QPushButton* addButton() const { return add_; }
    QPushButton* otherButton() const { return other_; }
    // The identifiers the list shows now, in order.
    QStringList shownIdentifiers() const;

private:
    void filter(const QString& text);
    void chooseCurrent();

    QLineEdit* search_ = nullptr;
    QListWidget* list_ = nullptr;
    QLabel* empty_ = nullptr;
    QPushButton* add_ = nullptr;
    QPushButton* other_ = nullptr;
};

} // namespace tazel
