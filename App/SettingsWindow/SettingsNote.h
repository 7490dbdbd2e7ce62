#pragma once

#include <QLabel>

namespace tazel {

// A line of explanatory small print: caption font, secondary colour, shown verbatim (never rich
// text) and wrapped to the width offered, growing in height rather than being cut off.
class SettingsNote final : public QLabel {
    Q_OBJECT
public:
    explicit SettingsNote(const QString& text = {}, QWidget* parent = nullptr);
};

// The heading of a settings section: the body font at semibold weight, verbatim.
class SettingsHeading final : public QLabel {
    Q_OBJECT
public:
    explicit SettingsHeading(const QString& text, QWidget* parent = nullptr);
};

} // namespace tazel
