#pragma once

#include <QScrollArea>
#include <QWidget>

class QVBoxLayout;

namespace tazel {

class SettingsNote;

// A row made of a plain label on the leading side and `control` on the trailing side, vertically
// centred; the control's accessible name is the label unless it has one.
QWidget* makeLabeledRow(const QString& label, QWidget* control);

// One group of a settings form: a heading, a raised card holding the rows, and an optional footer
// note under the card.
class SettingsSection final : public QWidget {
    Q_OBJECT
public:
    explicit SettingsSection(const QString& heading, QWidget* parent = nullptr);

    // Adds a row to the card (the section takes the widget).
    QWidget* addRow(QWidget* row);
    // Adds a row made of a label on the leading side and `control` on the trailing side.
    QWidget* addLabeledRow(const QString& label, QWidget* control);
    // The footer; an empty text hides it.
    void setFooter(const QString& text);
    // A footer of another kind, under the card (the section takes the widget).
    void addFooterWidget(QWidget* widget);
    SettingsNote* footer() const { return footer_; }

private:
    QWidget* card_;
    QVBoxLayout* rows_;
    SettingsNote* footer_;
};

// A pane's sections in a scrolling column on the paper colour.
class SettingsForm : public QScrollArea {
    Q_OBJECT
public:
    explicit SettingsForm(QWidget* parent = nullptr);

    SettingsSection* addSection(const QString& heading);
    // Adds a widget between the sections (for content that is no section).
    void addWidget(QWidget* widget);

private:
    QVBoxLayout* column_;
};

} // namespace tazel
