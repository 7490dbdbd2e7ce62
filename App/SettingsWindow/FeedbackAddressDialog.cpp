/*
 * Shows the support address in a read-only field, with one button that copies it and one that
 * closes the dialog. The dialog can be shown again and again, each time through present(), which
 * restores its starting state.
 */
#include "App/SettingsWindow/FeedbackAddressDialog.h"

#include "TazelKit/Settings/TazelSupport.h"

#include <QClipboard>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tazel {

namespace {

const QString copyTitle = QStringLiteral("Copy Address");

} // namespace

FeedbackAddressDialog::FeedbackAddressDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Send Feedback"));
    // Closing only hides the dialog, so address_ and copy_ stay valid for the next present().
    setAttribute(Qt::WA_DeleteOnClose, false);

    auto* explanation = new QLabel(
        QStringLiteral("No mail application is set up on this computer. Send your feedback to:"), this);
    explanation->setWordWrap(true);

    address_ = new QLineEdit(QString::fromLatin1(TazelSupport::email), this);
    address_->setReadOnly(true);
    address_->setAccessibleName(QStringLiteral("Feedback address"));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    copy_ = buttons->addButton(copyTitle, QDialogButtonBox::ActionRole);
    connect(copy_, &QPushButton::clicked, this, [this] {
        // Takes the whole field, whatever part of it is selected.
        QGuiApplication::clipboard()->setText(address_->text());
        copy_->setText(QStringLiteral("Copied"));
    });
    // Close has the reject role, so its click arrives as rejected.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(10);
    layout->addWidget(explanation);
    layout->addWidget(address_);
    layout->addWidget(buttons);
    setMinimumWidth(360);
}

// Also works while the dialog is open behind another window: show() then changes nothing, and the
// last two calls bring it forward.
void FeedbackAddressDialog::present() {
    copy_->setText(copyTitle);
    address_->selectAll();
    address_->setFocus();
    show();
    raise();
    activateWindow();
}

} // namespace tazel
