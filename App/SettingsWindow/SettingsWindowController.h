#pragma once

#include "App/SettingsWindow/SettingsNavigation.h"
#include "App/SettingsWindow/SettingsServices.h"
#include "TazelKit/Support/Subscription.h"

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace tazel {

class Clock;
class HttpTransport;
class SettingsToolbarButton;
class SettingsView;
class TazelHelpView;

// Owns the settings window (a toolbar with one item per tab over the settings panes) and the help
// window. Each window is built on its first show and kept; closing hides it. The toolbar and the
// navigation model follow each other both ways; the model reports whether the settings window is
// open. Main thread only.
class SettingsWindowController final : public QObject {
    Q_OBJECT
public:
    static constexpr QSize contentSize{560, 520};
    static constexpr QSize helpSize{480, 380};

    explicit SettingsWindowController(SettingsServices services, QObject* parent = nullptr);
    ~SettingsWindowController() override;

    // Run when the help window asks to replay the introduction (after both windows are closed).
    std::function<void()> replayOnboarding;

    // Shows the settings window on `tab`, or on the tab last selected.
    void show(std::optional<SettingsTab> tab = std::nullopt);
    void showHelp();
    // A toolbar item's action: the tab of that identifier becomes the selected one; any other
    // identifier is ignored.
    void selectTab(const QString& identifier);

    SettingsNavigation& navigation() { return navigation_; }
    QWidget* window() const { return window_.get(); }
    QWidget* helpWindow() const { return helpWindow_.get(); }
    SettingsView* settingsView() const { return view_; }
    TazelHelpView* helpView() const { return helpView_; }
    // The toolbar's selected item, none before the window exists.
    std::optional<SettingsTab> toolbarSelection() const;
    const std::vector<SettingsToolbarButton*>& toolbarButtons() const { return toolbar_; }

    // The key check the panes use: one models listing request of the Anthropic API at `baseURL`
    // with the key, for the default model, timed by `clock` (which outlives the check).
    static SettingsServices::KeyValidator
    anthropicKeyValidator(std::shared_ptr<HttpTransport> session, Clock& clock,
                          QUrl baseURL = QUrl(QStringLiteral("https://api.anthropic.com")));

private:
    void buildWindow();
    void buildHelpWindow();
    void closeAndReplay();

    const SettingsServices services_;
    SettingsNavigation navigation_;
    std::unique_ptr<QWidget> window_;
    std::unique_ptr<QWidget> helpWindow_;
    SettingsView* view_ = nullptr;
    TazelHelpView* helpView_ = nullptr;
    std::vector<SettingsToolbarButton*> toolbar_;
    std::optional<SettingsTab> shownSelection_;
    Subscription selectionObserver_;
};

} // namespace tazel
