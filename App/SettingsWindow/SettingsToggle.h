#pragma once

#include <QAbstractButton>

namespace tazel {

// A settings switch: its label on the leading side, wrapping, and a switch on the trailing side.
// Checkable; a disabled switch keeps showing its value, dimmed. Its accessible name is the label.
class SettingsToggle final : public QAbstractButton {
    Q_OBJECT
public:
    explicit SettingsToggle(const QString& label, QWidget* parent = nullptr);

    // Shows a value without emitting `toggled` (the store's value read back).
    void showValue(bool on);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Room taken by an icon before the label (`setIcon`, drawn 24 by 24).
    int leading() const;
    int minimumHeight() const;
    QRect textRect(int width) const;
};

} // namespace tazel
