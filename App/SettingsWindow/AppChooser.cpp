/*
 * Lists applications in a dialog, narrows them by a search and reports the one picked. filter
 * hides rows instead of removing them and keeps the current item on a visible one, which
 * chooseCurrent then reads. Both callbacks are read at the moment of the click, copied, and called
 * after the dialog has closed, so they can be set after construction.
 */
#include "App/SettingsWindow/AppChooser.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace tazel {

namespace {

constexpr int identifierRole = Qt::UserRole;

} // namespace

AppChooser::AppChooser(std::vector<SettingsAppCatalog::Entry> applications, const QIcon& fallbackIcon,
                       QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("Choose an app"));
    auto* layout = new QVBoxLayout(this);

    search_ = new QLineEdit(this);
    search_->setPlaceholderText(QStringLiteral("Search"));
    search_->setClearButtonEnabled(true);
    search_->setAccessibleName(QStringLiteral("Search applications"));
    layout->addWidget(search_);

    list_ = new QListWidget(this);
    list_->setIconSize(QSize(24, 24));
    list_->setUniformItemSizes(true);
    list_->setAccessibleName(QStringLiteral("Applications"));
    for (const SettingsAppCatalog::Entry& application : applications) {
        auto* item = new QListWidgetItem(application.icon.isNull() ? fallbackIcon : application.icon,
                                         application.title, list_);
        item->setData(identifierRole, application.id);
        item->setToolTip(application.id);
    }
    layout->addWidget(list_, 1);

    empty_ = new QLabel(QStringLiteral("No installed application matches."), this);
    empty_->setAlignment(Qt::AlignCenter);
    layout->addWidget(empty_);

    auto* buttons = new QDialogButtonBox(this);
    // The reset role neither accepts nor rejects the dialog, so the click is handled below.
    other_ = buttons->addButton(QStringLiteral("Other\u2026"), QDialogButtonBox::ResetRole);
    other_->setToolTip(QStringLiteral("Choose a desktop entry file"));
    buttons->addButton(QDialogButtonBox::Cancel);
    add_ = buttons->addButton(QStringLiteral("Add"), QDialogButtonBox::AcceptRole);
    add_->setDefault(true);
    layout->addWidget(buttons);

    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) { filter(text); });
    connect(list_, &QListWidget::currentItemChanged, this,
            [this](QListWidgetItem* current) { add_->setEnabled(current && !current->isHidden()); });
    connect(list_, &QListWidget::itemActivated, this, [this] { chooseCurrent(); });
    connect(add_, &QPushButton::clicked, this, [this] { chooseCurrent(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(other_, &QPushButton::clicked, this, [this] {
        // The file dialog takes over; this chooser goes first.
        const auto other = onOther;
        // From here on only the local copy is used, so closing may clear `onOther` or end the
        // chooser's life.
        reject();
        if (other) {
            other();
        }
    });
    // Sets the start state: with no search text every row matches, the first becomes current, and
    // "Add" and the empty label follow from that.
    filter({});
    resize(360, 440);
}

QStringList AppChooser::shownIdentifiers() const {
    QStringList shown;
    for (int row = 0; row < list_->count(); ++row) {
        if (!list_->item(row)->isHidden()) {
            shown << list_->item(row)->data(identifierRole).toString();
        }
    }
    return shown;
}

// Matches title or identifier, ignoring case and outer spaces: " EDIT " finds the title "Text
// Editor".
void AppChooser::filter(const QString& text) {
    const QString wanted = text.trimmed();
    QListWidgetItem* first = nullptr;
    for (int row = 0; row < list_->count(); ++row) {
        QListWidgetItem* item = list_->item(row);
        const bool matches = item->text().contains(wanted, Qt::CaseInsensitive) ||
                             item->data(identifierRole).toString().contains(wanted, Qt::CaseInsensitive);
        item->setHidden(!matches);
        if (matches && !first) {
            first = item;
        }
    }
    // Hiding a row does not stop it being current, so the selection moves to the first match, or
    // to none when nothing matches. A current row that still matches is kept.
    QListWidgetItem* current = list_->currentItem();
    if (!current || current->isHidden()) {
        list_->setCurrentItem(first);
    }
    // Needed besides the currentItemChanged handler, which stays silent when the current item does
    // not change, as with an empty list at the start.
    add_->setEnabled(first != nullptr);
    empty_->setVisible(first == nullptr);
}

void AppChooser::chooseCurrent() {
    const QListWidgetItem* current = list_->currentItem();
    // Activating a row gets here without passing the enabled state of "Add", hence the check.
    if (!current || current->isHidden()) {
        return;
    }
    const QString identifier = current->data(identifierRole).toString();
    const auto chosen = onChosen;
    accept();
    if (chosen) {
        chosen(identifier);
    }
}

} // namespace tazel
