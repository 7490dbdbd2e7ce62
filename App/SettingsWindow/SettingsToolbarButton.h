#pragma once

#include "App/SettingsWindow/SettingsTab.h"
#include "TazelKit/Support/Subscription.h"

#include <QAbstractButton>

#include <memory>

namespace tazel {

class DisplayPreferences;
class SettingsNavigation;

// One toolbar item of the settings window: the tab's symbol above its title on the brand button
// face, primary while its tab is selected. Clicking it selects its tab.
class SettingsToolbarButton final : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr QSize itemSize{88, 54};

    SettingsToolbarButton(SettingsTab tab, SettingsNavigation& navigation,
                          std::shared_ptr<const DisplayPreferences> display, QWidget* parent = nullptr);

    SettingsTab tab() const { return tab_; }
    // Whether it shows its tab as the selected one.
    bool isSelected() const { return isChecked(); }
    void setSelected(bool selected);

    QSize sizeHint() const override { return itemSize; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    SettingsTab tab_;
    std::shared_ptr<const DisplayPreferences> display_;
    bool hovered_ = false;
};

} // namespace tazel
