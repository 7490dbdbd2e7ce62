/*
 * Opens the action bar over a simulated desktop and works it with key presses or direct picks. The
 * bar has three pages: writing modes, one-shot actions and languages. A mode pick changes the
 * stored mode of the target application, while an action or language pick closes the bar and hands
 * an ActionChoice to the callback given to show. Most tests record that choice; one lets it run as
 * a real fix. Key presses act on the current selection, so the helpers move it first and check it
 * before Return.
 */
#include "TazelKit/Overlay/ActionBarView.h"
#include "TazelKit/Overlay/ActionPill.h"
#include "tests/App/FixCoordination/FixDesk.h"
#include "tests/Common/OverlayShots.h"

#include <gtest/gtest.h>

namespace tazel {
namespace {

using Trigger = FixCoordinator::Trigger;
using Step = test::FakeFixProvider::Step;
using Kind = HUDModel::State::Kind;
using namespace std::chrono_literals;

// The desk with the action bar opened through the coordinator's action-menu trigger, and the
// choices handed on recorded instead of run.
struct BarDesk : test::FixDesk {
    std::vector<ActionChoice> choices;

    explicit BarDesk(const QString& text = QStringLiteral("Hello wrold")) : FixDesk(text) {}

    // The trigger makes the desk's own handler note a menu request and show the bar with a
    // callback that runs the choice as a fix. Showing it a second time with the same anchor
    // replaces that callback with one that only records. With false the running callback stays.
    // The handler must have been called by the time runFix returns, or there would be no last
    // request to read.
    void open(bool recordChoices = true) {
        coordinator.runFix(Trigger::actionMenu, std::nullopt);
        if (recordChoices) {
            presenter.show(menuRequests.back().anchor, true, settings.recentTranslationLanguages.value(),
                           coordinator.frontmost().targetApp(),
                           [this](ActionChoice choice) { choices.push_back(std::move(choice)); });
        }
    }
    void press(quint16 key, EventFlags flags = 0) {
        desktop.userPressesKey(key, flags);
        // The key's effects are worked off here, so the next look at the selection or the page
        // sees the new state.
        test::pumpMainLoop();
    }
    // Presses Down until the item is selected, then Return (with Command when asked).
    void choose(const QString& id, EventFlags flags = 0) {
        // The limit of ten exceeds the longest page, seven languages, so an item that is absent
        // ends in a failed assertion and not in an endless loop.
        for (size_t tries = 0; tries < 10 && selectedID() != id; ++tries) {
            press(SimulatedKey::downArrow);
        }
        // A failed assertion leaves only this helper, before Return is pressed; the calling test
        // goes on.
        ASSERT_EQ(selectedID(), id);
        press(SimulatedKey::returnKey, flags);
    }
    QString selectedID() const {
        const ActionBarModel& model = const_cast<ActionBarPresenter&>(presenter).bar().model();
        const auto& items = model.items.value();
        // The index may lie outside the items, for example when nothing is selected; the result is
        // then an empty string.
        const int index = model.selected.value();
        return index >= 0 && index < int(items.size()) ? items[size_t(index)].id : QString();
    }
    std::vector<QString> itemTitles() {
        std::vector<QString> titles;
        for (const auto& item : presenter.bar().model().items.value()) {
            titles.push_back(item.title);
        }
        return titles;
    }
    // The presenter shows its confirmations in a HUD of its own, separate from the desk's shared
    // one, whose messages lastMessage reads.
    std::optional<HUDModel::State> confirmation() const {
        return const_cast<ActionBarPresenter&>(presenter).confirmation().model().state.value();
    }
};

TEST(ActionBarPresenter, OpensOnTheCurrentModeAndStoresAnotherOne) {
    for (const bool showHUD : {true, false}) {
        BarDesk desk;
        desk.settings.showHUD.set(showHUD);
        desk.settings.writingModes.set(WritingMode::write, test::FixDesk::appID);
        desk.open();
        ActionBarController& bar = desk.presenter.bar();
        ASSERT_TRUE(bar.isVisible());
        EXPECT_EQ(bar.model().hint.value(), QStringLiteral("Writing mode for TextEdit"));
        EXPECT_EQ(bar.model().defaultItemID.value(), QStringLiteral("mode:write"));
        EXPECT_EQ(desk.selectedID(), QStringLiteral("mode:write"));
        EXPECT_EQ(desk.itemTitles(),
                  (std::vector<QString>{"Message", "Write", "Prompt", "Code", QStringLiteral("\u2026")}));

        // Write is second in the list, so one step up reaches Message.
        desk.press(SimulatedKey::upArrow);
        desk.press(SimulatedKey::returnKey);
        EXPECT_FALSE(bar.isVisible());
        EXPECT_EQ(desk.settings.writingModes.mode(test::FixDesk::appID), WritingMode::message);
        // Message is also the mode an application has without an override. Picking it still stores
        // an entry, here in place of the one for Write.
        EXPECT_EQ(desk.settings.writingModes.overrides().count(test::FixDesk::appID), 1u);
        EXPECT_FALSE(desk.presenter.hasChoiceCallback());
        EXPECT_TRUE(desk.choices.empty());
        const auto shown = desk.confirmation();
        // Switching the HUD off drops only the confirmation; the mode has been stored either way.
        if (showHUD) {
            EXPECT_EQ(shown->kind, Kind::message);
            EXPECT_EQ(shown->text, QStringLiteral("Message for TextEdit"));
            EXPECT_EQ(shown->symbol, QStringLiteral("checkmark"));
            // This moves the clock until the next fade-out begins. Fades that began before the
            // call, such as the closing bar's, are not counted.
            EXPECT_NEAR(desk.messageSeconds(), 0.7, 1e-6);
        } else {
            EXPECT_EQ(shown->kind, Kind::hidden);
        }
        EXPECT_EQ(desk.lastMessage(), std::nullopt) << "the shared HUD shows nothing";
    }
}

TEST(ActionBarPresenter, AModePickThatChangesNothingOrComesTooLateOnlyCloses) {
    struct Case {
        const char* name;
        QString pick;
        bool otherAppInFront;
    };
    const Case cases[] = {
        {"the current mode", QStringLiteral("mode:message"), false},
        {"the target left the front", QStringLiteral("mode:code"), true},
    };
    for (const auto& c : cases) {
        BarDesk desk;
        desk.open();
        // The revision tells more than the mode would: storing Message over Message leaves the
        // mode as it was but would still be a write.
        const auto revision = desk.settings.writingModes.revision();
        if (c.otherAppInFront) {
            // The other application comes to the front after the bar has opened, so the bar's
            // target is still TextEdit when the pick arrives.
            const auto other =
                desk.desktop.addApp(QStringLiteral("com.example.other"), QStringLiteral("Other"));
            desk.desktop.activate(other);
        }
        desk.presenter.pick({c.pick, QString(), std::nullopt}, false);
        EXPECT_FALSE(desk.presenter.bar().isVisible()) << c.name;
        EXPECT_EQ(desk.settings.writingModes.revision(), revision) << c.name;
        EXPECT_EQ(desk.confirmation()->kind, Kind::hidden) << c.name;
        EXPECT_FALSE(desk.presenter.hasChoiceCallback()) << c.name;
    }
}

TEST(ActionBarPresenter, WithoutATargetTheModePageOpensAndAModePickOnlyCloses) {
    BarDesk desk;
    // Shown directly and with no target application, so there is nothing to store a mode for. The
    // hint falls back to "this app" and the selection to Message; two steps down then reach
    // Prompt.
    desk.presenter.show(std::nullopt, true, {}, nullptr, [&](ActionChoice c) { desk.choices.push_back(c); });
    EXPECT_EQ(desk.presenter.bar().model().hint.value(), QStringLiteral("Writing mode for this app"));
    EXPECT_EQ(desk.selectedID(), QStringLiteral("mode:message"));
    desk.choose(QStringLiteral("mode:prompt"));
    EXPECT_FALSE(desk.presenter.bar().isVisible());
    EXPECT_TRUE(desk.settings.writingModes.overrides().empty());
}

TEST(ActionBarPresenter, AnUnknownModeIdDoesNothing) {
    BarDesk desk;
    desk.open();
    // The first id has the prefix of a mode but names none, the second has no known form at all.
    // Unlike a valid pick that comes too late, neither closes the bar or drops the callback.
    desk.presenter.pick({QStringLiteral("mode:poetry"), QString(), std::nullopt}, false);
    desk.presenter.pick({QStringLiteral("elsewhere"), QString(), std::nullopt}, false);
    EXPECT_TRUE(desk.presenter.bar().isVisible());
    EXPECT_TRUE(desk.presenter.hasChoiceCallback());
    EXPECT_TRUE(desk.settings.writingModes.overrides().empty());
}

TEST(ActionBarPresenter, OneShotPicksCloseTheBarThenHandOnTheirChoice) {
    struct Case {
        QString id;
        EventFlags flags;
        ActionChoice choice;
    };
    // The two rows for "concise" show that holding Command does not change the choice handed on.
    const Case cases[] = {
        {QStringLiteral("fix"), 0, ActionChoice::fix()},
        {QStringLiteral("concise"), 0, ActionChoice::shorter()},
        {QStringLiteral("concise"), EventFlag::command, ActionChoice::shorter()},
        {QStringLiteral("improve"), 0, ActionChoice::clearer()},
        {QStringLiteral("ask"), 0, ActionChoice::ask()},
    };
    for (const auto& c : cases) {
        BarDesk desk;
        desk.open(false);
        // Starts as true, so the check below passes only if the callback ran and found the bar
        // already closed.
        bool visibleAtCallback = true;
        desk.presenter.show(std::nullopt, true, {}, desk.coordinator.frontmost().targetApp(),
                            [&](ActionChoice choice) {
                                visibleAtCallback = desk.presenter.bar().isVisible();
                                desk.choices.push_back(choice);
                            });
        // This item sits after the four modes, so it takes four steps down from Message. Choosing
        // it turns the page and keeps the bar open, with the callback still waiting.
        desk.choose(QStringLiteral("more"));
        EXPECT_EQ(desk.presenter.bar().model().hint.value(), QStringLiteral("Use once"));
        EXPECT_EQ(desk.selectedID(), QStringLiteral("fix"));
        EXPECT_EQ(desk.presenter.bar().model().defaultItemID.value(), std::nullopt);
        desk.choose(c.id, c.flags);
        EXPECT_EQ(desk.choices, std::vector<ActionChoice>{c.choice}) << qPrintable(c.id);
        EXPECT_FALSE(visibleAtCallback) << qPrintable(c.id);
        // The callback serves one pick only. It is gone after the first, which keeps a repeated
        // pick from starting a second fix.
        EXPECT_FALSE(desk.presenter.hasChoiceCallback()) << qPrintable(c.id);
        // A later pick finds no callback: it closes the bar and does nothing else.
        desk.presenter.pick({c.id, QString(), std::nullopt}, false);
        EXPECT_EQ(desk.choices.size(), 1u);
    }
}

TEST(ActionBarPresenter, TheLanguagePageListsRecentLanguagesThenTheDefaultsUpToSeven) {
    struct Case {
        const char* name;
        QStringList recent;
        std::vector<QString> titles;
    };
    // In the first row "french" keeps its stored spelling and the default "French" is dropped as a
    // duplicate regardless of case. Two recent names and five defaults then make seven, so Chinese
    // no longer fits. In the last row the two blank names take up no place: Dutch and six defaults
    // fill the page.
    const Case cases[] = {
        {"recent first, duplicates dropped",
         {"french", "Dutch"},
         {"french", "Dutch", "Spanish", "German", "Italian", "Portuguese", "Japanese"}},
        {"none", {}, {"Spanish", "French", "German", "Italian", "Portuguese", "Japanese", "Chinese"}},
        {"blank stored names are not listed",
         {"", "  ", "Dutch"},
         {"Dutch", "Spanish", "French", "German", "Italian", "Portuguese", "Japanese"}},
    };
    for (const auto& c : cases) {
        BarDesk desk;
        // Set before opening, because the list is read from the settings and passed along when the
        // bar is shown.
        desk.settings.recentTranslationLanguages.set(c.recent);
        desk.open();
        desk.choose(QStringLiteral("more"));
        desk.choose(QStringLiteral("translate"));
        EXPECT_EQ(desk.presenter.bar().model().hint.value(), QStringLiteral("Translate once")) << c.name;
        EXPECT_EQ(desk.itemTitles(), c.titles) << c.name;
        EXPECT_EQ(desk.selectedID(), QStringLiteral("lang:") + c.titles.front()) << c.name;
        for (const auto& item : desk.presenter.bar().model().items.value()) {
            EXPECT_EQ(item.symbolName, std::nullopt) << c.name;
        }
        desk.press(SimulatedKey::downArrow);
        desk.press(SimulatedKey::returnKey);
        // The second title is chosen, so the choice has to carry the name as listed: "Dutch" in
        // the first row, "French" in the second and "Spanish" in the third.
        EXPECT_EQ(desk.choices, std::vector<ActionChoice>{ActionChoice::translate(c.titles[1])}) << c.name;
    }
}

TEST(ActionBarPresenter, EscapeGoesBackOnePageThenCloses) {
    BarDesk desk;
    desk.settings.writingModes.set(WritingMode::code, test::FixDesk::appID);
    desk.open();
    desk.choose(QStringLiteral("more"));
    desk.choose(QStringLiteral("translate"));
    desk.press(SimulatedKey::escape);
    EXPECT_EQ(desk.presenter.page(), ActionBarPresenter::actions);
    // Going back does not return to the item that led onwards: the actions page starts at its
    // first item again, and the modes page at the application's current mode, here Code.
    EXPECT_EQ(desk.selectedID(), QStringLiteral("fix"));
    desk.press(SimulatedKey::escape);
    EXPECT_EQ(desk.presenter.page(), ActionBarPresenter::modes);
    EXPECT_EQ(desk.selectedID(), QStringLiteral("mode:code"));
    EXPECT_EQ(desk.presenter.bar().model().defaultItemID.value(), QStringLiteral("mode:code"));
    EXPECT_TRUE(desk.presenter.bar().isVisible());
    desk.press(SimulatedKey::escape);
    EXPECT_FALSE(desk.presenter.bar().isVisible());
    EXPECT_FALSE(desk.presenter.hasChoiceCallback());
}

TEST(ActionBarPresenter, APickRunsAsAFixOnceTheFieldIsFree) {
    BarDesk desk(QStringLiteral("This sentence is much longer than it needs to be."));
    desk.provider->script(Step::reply(QStringLiteral("This is too long.")));
    // The desk's own callback is kept, so the choice goes to the coordinator's runWhenIdle and
    // becomes a real fix.
    desk.open(false);
    ASSERT_TRUE(desk.presenter.bar().isVisible());
    desk.choose(QStringLiteral("more"));
    desk.choose(QStringLiteral("concise"));
    // The two changes are the fix becoming busy and becoming free again; only after the second is
    // the field's text final.
    desk.drive([&] { return desk.busyChanges.size() == 2; });
    EXPECT_FALSE(desk.presenter.bar().isVisible());
    ASSERT_EQ(desk.provider->callCount(), 1u);
    EXPECT_EQ(desk.provider->calls()[0].context.rewrite, RewriteInstruction::shorter());
    EXPECT_EQ(desk.field->text(), QStringLiteral("This is too long."));
}

TEST(ActionBarPresenter, Shots) {
    BarDesk desk;
    desk.settings.recentTranslationLanguages.set({QStringLiteral("Dutch")});
    desk.open();
    // The assertion returns from the lambda alone, so a page without content skips its own shot
    // and the walk through the pages continues.
    const auto shoot = [&](const QString& name) {
        QWidget* content = desk.presenter.bar().panel()->content();
        ASSERT_NE(content, nullptr);
        EXPECT_FALSE(test::saveOverlayShot(*content, name).isEmpty());
    };
    shoot(QStringLiteral("presenter-modes"));
    desk.choose(QStringLiteral("more"));
    shoot(QStringLiteral("presenter-actions"));
    desk.choose(QStringLiteral("translate"));
    shoot(QStringLiteral("presenter-languages"));
}

} // namespace
} // namespace tazel
