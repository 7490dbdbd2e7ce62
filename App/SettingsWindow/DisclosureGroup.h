#pragma once

#include <QWidget>

class QToolButton;
class QVBoxLayout;

namespace tazel {

// A titled group whose rows show only while it is open; closed at first.
class DisclosureGroup final : public QWidget {
    Q_OBJECT
public:
    explicit DisclosureGroup(const QString& title, QWidget* parent = nullptr);

    QWidget* addRow(QWidget* row);
    bool isExpanded() const;
    void setExpanded(bool expanded);
    QToolButton* header() const { return header_; }

private:
    QToolButton* header_;
    QWidget* content_;
    QVBoxLayout* rows_;
    bool expanded_ = false;
};

} // namespace tazel
