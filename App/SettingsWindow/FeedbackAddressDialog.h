#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tazel {

// Where feedback goes when no application takes the feedback mail (no mail application is set up
// for "mailto" links): the address, selected and ready to copy, a button that copies it and Close.
class FeedbackAddressDialog final : public QDialog {
    Q_OBJECT
public:
    explicit FeedbackAddressDialog(QWidget* parent = nullptr);

    // Shows the dialog in front, the address selected again and the copy button reset.
    void present();

    QLineEdit* addressField() const { return address_; }
    QPushButton* copyButton() const { return copy_; }

private:
    QLineEdit* address_;
    QPushButton* copy_;
};

} // namespace tazel
