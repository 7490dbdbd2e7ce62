#pragma once

#include "Platform/KeyboardEvents.h"
#include "Platform/RunningApplication.h"
#include "Platform/Workspace.h"
#include "TazelKit/Engine/Fix/ActionChoice.h"
#include "TazelKit/Overlay/ActionBarController.h"
#include "TazelKit/Overlay/HUDController.h"
#include "TazelKit/Overlay/OverlayEnvironment.h"

#include <QRectF>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tazel {

class SettingsStore;

// The program's side of the action bar. It opens the bar at the caret of the application the user
// works in and fills it with pages: the writing modes of that application (a pick stores the mode
// and confirms it on a HUD of its own), the one-shot actions ("Use once"), and the languages of a
// one-shot translation ("Translate once"). A one-shot pick closes the bar and goes, as an
// `ActionChoice`, to the callback given with the showing. Escape goes back one page; on the mode
// page it closes the bar. Main thread only.
class ActionBarPresenter {
public:
    enum Page { modes = 0, actions = 1, languages = 2 };

    static const QStringList& defaultLanguages();
    static constexpr int maximumLanguages = 7;

    ActionBarPresenter(SettingsStore& settings, KeyboardEvents& keyboard, Workspace& workspace,
                       OverlayEnvironment environment);
    ~ActionBarPresenter();
    ActionBarPresenter(const ActionBarPresenter&) = delete;
    ActionBarPresenter& operator=(const ActionBarPresenter&) = delete;

    // Opens the mode page for `app` (the frontmost application that is not this program) beside
    // the anchor; `onChoice` replaces the callback of an earlier showing. `wholeField` says that
    // the anchor is the field rather than the caret: the bar stands beside it either way.
    void show(std::optional<QRectF> anchor, bool wholeField, QStringList recentLanguages, AppRef app,
              std::function<void(ActionChoice)> onChoice);
    // A pick; a pick as default (Command-Return, Command-click) is handled alike.
    void pick(const ActionBarItem& item, bool asDefault);
    void showModes();
    void showActions();
    // Hides the bar and forgets the callback of the last showing.
    void closeAndForget();

    ActionBarController& bar() { return bar_; }
    HUDController& confirmation() { return confirmation_; }
    Page page() const { return page_; }
    const std::optional<QString>& targetID() const { return targetID_; }
    const QString& targetName() const { return targetName_; }
    bool hasChoiceCallback() const { return static_cast<bool>(onChoice_); }

    // The pages' items; the language page lists the recent languages (blank ones left out), then
    // the default ones that none of them names (case-insensitively), the first seven of those.
    static std::vector<ActionBarItem> modeItems();
    static std::vector<ActionBarItem> actionItems();
    static std::vector<ActionBarItem> languageItems(const QStringList& recentLanguages);

private:
    QString modeHint() const;
    QString currentModeID() const;
    void selectDefaultItem();
    // Escape: back one page; false on the mode page, where the bar closes.
    bool goBack();

    SettingsStore& settings_;
    Workspace& workspace_;
    ActionBarController bar_;
    HUDController confirmation_;
    std::function<void(ActionChoice)> onChoice_;
    std::optional<QString> targetID_;
    QString targetName_;
    Page page_ = modes;
    QStringList recentLanguages_;
    std::shared_ptr<ActionBarPresenter*> self_;
};

} // namespace tazel
