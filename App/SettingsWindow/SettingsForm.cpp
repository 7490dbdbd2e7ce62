/*
 * Builds the widgets that a settings pane is laid out from. A form is a scroll area around one
 * column; sections join that column, and rows join the card inside their section. Labelled rows
 * are composed by a free function, so the same row can also be used outside a section. Widgets are
 * created without a parent and gain one when a layout takes them, so whatever is made here has to
 * be added somewhere.
 */
#include "App/SettingsWindow/SettingsForm.h"

#include "App/SettingsWindow/SettingsNote.h"
#include "TazelKit/Overlay/TazelPalette.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace tazel {

namespace {

// The raised card behind a section's rows.
class SectionCard final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The half-pixel inset centres the 1-wide outline on pixel middles: on a 300 by 100 card
        // it runs from 0.5 to 299.5 and covers whole pixels inside the widget.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        painter.fillPath(path, TazelPalette::raised());
        painter.setPen(QPen(TazelPalette::rule(), 1));
        painter.drawPath(path);
    }
};

} // namespace

// `rows_` is built on `card_`, so `card_` has to stay declared before it in the class.
SettingsSection::SettingsSection(const QString& heading, QWidget* parent)
    : QWidget(parent)
    , card_(new SectionCard(this))
    , rows_(new QVBoxLayout(card_))
    , footer_(new SettingsNote(QString(), this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* title = new SettingsHeading(heading, this);
    title->setContentsMargins(4, 0, 4, 0);
    layout->addWidget(title);
    layout->addWidget(card_);
    rows_->setContentsMargins(14, 10, 14, 10);
    rows_->setSpacing(10);
    footer_->setContentsMargins(4, 0, 4, 0);
    // A hidden widget takes neither room nor spacing in a layout, so a section without a note ends
    // at its card.
    footer_->hide();
    layout->addWidget(footer_);
}

QWidget* SettingsSection::addRow(QWidget* row) {
    rows_->addWidget(row);
    return row;
}

QWidget* makeLabeledRow(const QString& label, QWidget* control) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* text = new QLabel(label, row);
    text->setTextFormat(Qt::PlainText);
    text->setBuddy(control);
    // The label's stretch of 1 against the control's 0 gives it the spare width, which pushes the
    // control to the trailing edge.
    layout->addWidget(text, 1, Qt::AlignVCenter);
    layout->addWidget(control, 0, Qt::AlignVCenter);
    if (control->accessibleName().isEmpty()) {
        control->setAccessibleName(label);
    }
    return row;
}

QWidget* SettingsSection::addLabeledRow(const QString& label, QWidget* control) {
    return addRow(makeLabeledRow(label, control));
}

// Goes to the section's outer layout, not the card's, so such widgets follow the footer note in
// the order they were added.
void SettingsSection::addFooterWidget(QWidget* widget) {
    widget->setContentsMargins(4, 0, 4, 0);
    layout()->addWidget(widget);
}

void SettingsSection::setFooter(const QString& text) {
    footer_->setText(text);
    footer_->setVisible(!text.isEmpty());
}

SettingsForm::SettingsForm(QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setBackgroundRole(QPalette::Window);
    auto* content = new QWidget;
    content->setBackgroundRole(QPalette::Window);
    content->setAutoFillBackground(true);
    column_ = new QVBoxLayout(content);
    column_->setContentsMargins(20, 16, 20, 20);
    column_->setSpacing(18);
    // This stretch stays the last item and soaks up spare height; without it the sections of a
    // short pane would be spread down the viewport.
    column_->addStretch(1);
    setWidget(content);
    viewport()->setBackgroundRole(QPalette::Window);
    viewport()->setAutoFillBackground(true);
}

SettingsSection* SettingsForm::addSection(const QString& heading) {
    auto* section = new SettingsSection(heading);
    addWidget(section);
    return section;
}

void SettingsForm::addWidget(QWidget* widget) {
    // Inserts just before the closing stretch: an empty form counts 1 item, so the first widget
    // goes to index 0 and the second to index 1.
    column_->insertWidget(column_->count() - 1, widget);
}

} // namespace tazel
