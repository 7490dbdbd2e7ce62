/*
 * Stacks a clickable header over a content widget that holds the rows, and sends each header click
 * through setExpanded(), which changes the flag, the arrow and the content's visibility together.
 */
#include "App/SettingsWindow/DisclosureGroup.h"

#include "App/SettingsWindow/SettingsPalette.h"

#include <QToolButton>
#include <QVBoxLayout>

namespace tazel {

DisclosureGroup::DisclosureGroup(const QString& title, QWidget* parent)
    : QWidget(parent)
    , header_(new QToolButton(this))
    , content_(new QWidget(this))
    , rows_(new QVBoxLayout(content_)) {
    header_->setText(title);
    header_->setAccessibleName(title);
    header_->setAutoRaise(true);
    header_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    header_->setArrowType(Qt::RightArrow);
    header_->setCursor(Qt::PointingHandCursor);
    header_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    header_->setFont(SettingsPalette::bodyFont());
    rows_->setContentsMargins(20, 2, 0, 2);
    rows_->setSpacing(8);
    // Has to agree with the right arrow above and with expanded_ starting as false, since
    // setExpanded() is not called here.
    content_->hide();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(header_);
    layout->addWidget(content_);
    connect(header_, &QToolButton::clicked, this, [this] { setExpanded(!expanded_); });
}

// The layout belongs to content_, so adding the row makes it a child of content_: it is hidden and
// destroyed along with it.
QWidget* DisclosureGroup::addRow(QWidget* row) {
    rows_->addWidget(row);
    return row;
}

bool DisclosureGroup::isExpanded() const {
    return expanded_;
}

void DisclosureGroup::setExpanded(bool expanded) {
    expanded_ = expanded;
    header_->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    content_->setVisible(expanded);
}

} // namespace tazel
