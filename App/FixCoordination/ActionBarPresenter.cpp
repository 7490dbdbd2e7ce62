/*
 * Drives a bar of three pages: writing modes, one-time actions and translation languages. show
 * opens the modes page and stores the caller's callback; each pick then comes back as an item
 * whose id decides what happens. A mode is saved for the target application, "more" and
 * "translate" swap the page in place, and the remaining known ids close the bar and hand a choice
 * to the callback. Escape walks the pages backwards. The page_ field must match what the bar
 * shows, as goBack relies on it alone.
 */
#include "App/FixCoordination/ActionBarPresenter.h"

#include "TazelKit/Engine/Fix/WritingMode.h"
#include "TazelKit/Settings/SettingsStore.h"
#include "TazelKit/TextAccess/KeystrokeSender.h"

namespace tazel {

namespace {

// Prefixes keep modes and languages apart from the plain ids, and the rest of the id carries the
// value: "lang:French" yields "French".
const QString modePrefix = QStringLiteral("mode:");
const QString languagePrefix = QStringLiteral("lang:");
const QString thisApp = QStringLiteral("this app");

// The one-shot entries and the choice each hands on.
std::optional<ActionChoice> oneShotChoice(const QString& id) {
    if (id == QLatin1String("fix")) {
        return ActionChoice::fix();
    }
    if (id == QLatin1String("concise")) {
        return ActionChoice::shorter();
    }
    if (id == QLatin1String("improve")) {
        return ActionChoice::clearer();
    }
    if (id == QLatin1String("ask")) {
        return ActionChoice::ask();
    }
    if (id.startsWith(languagePrefix)) {
        return ActionChoice::translate(id.mid(languagePrefix.size()));
    }
    return std::nullopt;
}

} // namespace

const QStringList& ActionBarPresenter::defaultLanguages() {
    static const QStringList languages{QStringLiteral("Spanish"),    QStringLiteral("French"),
                                       QStringLiteral("German"),     QStringLiteral("Italian"),
                                       QStringLiteral("Portuguese"), QStringLiteral("Japanese"),
                                       QStringLiteral("Chinese"),    QStringLiteral("Korean"),
                                       QStringLiteral("Hindi"),      QStringLiteral("Arabic")};
    return languages;
}

// The bar's callbacks hold a weak reference to a small box containing the presenter's address, not
// the address itself, so one that fires late finds out that the presenter is gone.
ActionBarPresenter::ActionBarPresenter(SettingsStore& settings, KeyboardEvents& keyboard,
                                       Workspace& workspace, OverlayEnvironment environment)
    : settings_(settings)
    , workspace_(workspace)
    , bar_(keyboard, workspace, environment)
    , confirmation_(environment)
    , targetName_(thisApp)
    , self_(std::make_shared<ActionBarPresenter*>(this)) {
    bar_.ownOriginTag = CGKeystrokeSender::eventMarker;
    std::weak_ptr<ActionBarPresenter*> weak = self_;
    bar_.onSetDefault = [weak](const ActionBarItem& item) {
        if (const auto self = weak.lock(); self && *self) {
            (*self)->pick(item, true);
        }
    };
    bar_.onEscape = [weak] {
        const auto self = weak.lock();
        return self && *self && (*self)->goBack();
    };
}

// A callback that has already locked the box keeps it alive past this point; the null inside is
// what stops it, which is why callbacks test both.
ActionBarPresenter::~ActionBarPresenter() {
    *self_ = nullptr;
}

std::vector<ActionBarItem> ActionBarPresenter::modeItems() {
    std::vector<ActionBarItem> items;
    for (const WritingMode mode : WritingMode::allCases()) {
        items.push_back({modePrefix + mode.rawValue(), mode.title(), mode.symbolName()});
    }
    // Has no mode prefix, so pick treats it as a change of page and not as a mode.
    items.push_back({QStringLiteral("more"), QStringLiteral("\u2026"), std::nullopt});
    return items;
}

std::vector<ActionBarItem> ActionBarPresenter::actionItems() {
    return {
        {QStringLiteral("fix"), QStringLiteral("Fix"), QStringLiteral("checkmark")},
        {QStringLiteral("concise"), QStringLiteral("Shorten"),
         QStringLiteral("arrow.down.right.and.arrow.up.left")},
        {QStringLiteral("improve"), QStringLiteral("Improve"), QStringLiteral("wand.and.stars")},
        {QStringLiteral("translate"), QStringLiteral("Translate"), QStringLiteral("character.bubble")},
        {QStringLiteral("ask"), QStringLiteral("Ask"), QStringLiteral("questionmark.bubble")},
    };
}

// Recent languages come first in the order given, then the defaults not yet named, compared
// without regard to case: a recent "french" keeps the default "French" out. Blank names are
// dropped, and the list is cut to maximumLanguages only at the end, so defaults give way first.
std::vector<ActionBarItem> ActionBarPresenter::languageItems(const QStringList& recentLanguages) {
    QStringList names;
    for (const QString& language : recentLanguages) {
        if (!language.trimmed().isEmpty()) {
            names.append(language);
        }
    }
    for (const QString& language : defaultLanguages()) {
        if (!names.contains(language, Qt::CaseInsensitive)) {
            names.append(language);
        }
    }
    std::vector<ActionBarItem> items;
    for (const QString& name : names.mid(0, maximumLanguages)) {
        items.push_back({languagePrefix + name, name, std::nullopt});
    }
    return items;
}

QString ActionBarPresenter::modeHint() const {
    return QStringLiteral("Writing mode for ") + targetName_;
}

QString ActionBarPresenter::currentModeID() const {
    return modePrefix + settings_.writingModes.mode(targetID_).rawValue();
}

// Falls back to the first item when no default is set or its id is not on the page.
void ActionBarPresenter::selectDefaultItem() {
    const std::vector<ActionBarItem>& items = bar_.model().items.value();
    const std::optional<QString>& defaultID = bar_.model().defaultItemID.value();
    int index = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        if (defaultID && items[i].id == *defaultID) {
            index = static_cast<int>(i);
            break;
        }
    }
    bar_.model().selected.set(index);
}

void ActionBarPresenter::show(std::optional<QRectF> anchor, bool /*wholeField*/, QStringList recentLanguages,
                              AppRef app, std::function<void(ActionChoice)> onChoice) {
    onChoice_ = std::move(onChoice);
    recentLanguages_ = std::move(recentLanguages);
    // Without an application or a bundle identifier the target stays empty; the modes are still
    // shown, but picking one only closes the bar.
    targetID_ = app ? app->bundleIdentifier() : std::nullopt;
    targetName_ = app ? app->localizedName().value_or(thisApp) : thisApp;
    page_ = modes;
    bar_.model().defaultItemID.set(currentModeID());
    std::weak_ptr<ActionBarPresenter*> weak = self_;
    bar_.show(
        anchor, modeHint(), modeItems(),
        [weak](const ActionBarItem& item) {
            if (const auto self = weak.lock(); self && *self) {
                (*self)->pick(item, false);
            }
        },
        [weak] {
            if (const auto self = weak.lock(); self && *self) {
                (*self)->onChoice_ = nullptr;
            }
        });
    // Must follow the call that fills the bar, because the selection is found by searching the
    // model's items.
    selectDefaultItem();
}

void ActionBarPresenter::closeAndForget() {
    bar_.hide();
    onChoice_ = nullptr;
}

// Handles both a plain pick and the bar's set-default request in the same way. A mode id with an
// unknown value falls through all the branches and does nothing.
void ActionBarPresenter::pick(const ActionBarItem& item, bool /*asDefault*/) {
    const QString& id = item.id;
    if (id.startsWith(modePrefix)) {
        if (const std::optional<WritingMode> mode = WritingMode::fromRawValue(id.mid(modePrefix.size()))) {
            const AppRef front = workspace_.frontmostApplication();
            const std::optional<QString> frontID = front ? front->bundleIdentifier() : std::nullopt;
            // The mode is saved only while the application the bar was opened for is still in
            // front, so it cannot be changed after the user has switched away. Picking the mode
            // already in force just closes the bar, without a write or a message.
            if (!targetID_ || !frontID || *frontID != *targetID_ ||
                *mode == settings_.writingModes.mode(targetID_)) {
                closeAndForget();
                return;
            }
            settings_.writingModes.set(*mode, *targetID_);
            closeAndForget();
            if (settings_.showHUD.value()) {
                confirmation_.showMessage(mode->title() + QStringLiteral(" for ") + targetName_,
                                          QStringLiteral("checkmark"), std::nullopt, 0.7);
            }
            return;
        }
    }
    if (id == QLatin1String("more")) {
        showActions();
        return;
    }
    if (id == QLatin1String("translate")) {
        // The callback stays stored while the page changes, because the choice is made only when a
        // language is picked.
        page_ = languages;
        bar_.replace(languageItems(recentLanguages_), QStringLiteral("Translate once"));
        return;
    }
    if (const std::optional<ActionChoice> choice = oneShotChoice(id)) {
        bar_.hide();
        // Taken out of the member before it is called, so it runs at most once and may itself open
        // the bar again with a new callback.
        const std::function<void(ActionChoice)> callback = std::exchange(onChoice_, nullptr);
        if (callback) {
            callback(*choice);
        }
    }
}

void ActionBarPresenter::showActions() {
    page_ = actions;
    // One-time actions have no default, so the mode's id is cleared before the items change.
    bar_.model().defaultItemID.set(std::nullopt);
    bar_.replace(actionItems(), QStringLiteral("Use once"));
}

// Reads the current mode again on the way back, then replaces the items and only then selects, as
// the selection depends on both.
void ActionBarPresenter::showModes() {
    page_ = modes;
    bar_.model().defaultItemID.set(currentModeID());
    bar_.replace(modeItems(), modeHint());
    selectDefaultItem();
}

// Answers whether Escape was used up by a step back: languages lead to actions and actions to
// modes. On the modes page false leaves the key to the bar.
bool ActionBarPresenter::goBack() {
    switch (page_) {
    case languages:
        showActions();
        return true;
    case actions:
        showModes();
        return true;
    case modes:
        return false;
    }
    return false;
}

} // namespace tazel
