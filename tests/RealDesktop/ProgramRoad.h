#pragma once

#include "App/Shell/AppDelegate.h"
#include "Platform/Linux/LinuxGlobalShortcuts.h"
#include "TazelKit/Focus/FocusWatcher.h"
#include "TazelKit/Overlay/HUDModel.h"
#include "TazelKit/Settings/AlwaysOnMode.h"
#include "TazelKit/Support/Subscription.h"
#include "tests/Common/LoopbackHttpServer.h"
#include "tests/Common/RecordingStatusItemHost.h"
#include "tests/Common/TemporaryDefaults.h"
#include "tests/RealDesktop/Fields.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tazel::test {

// X key symbols the roads press.
namespace Keys {
constexpr quint32 controlR = 0xffe4;
constexpr quint32 shiftL = 0xffe1;
constexpr quint32 returnKey = 0xff0d;
constexpr quint32 escape = 0xff1b;
constexpr quint32 up = 0xff52;
constexpr quint32 down = 0xff54;
} // namespace Keys

// The whole program on the real desktop, driven only as a user would: XTest keys and clicks. It is
// composed over the session's accessibility, keyboard, clipboard and workspace, with two loopback
// servers: one answers like the Anthropic Messages API (the user's own key) and one like the
// decision service (the managed connection's address). `compose` sets the rollout switches a road
// needs; nothing is composed before it.
class ProgramRoadTest : public RealDesktopTest {
protected:
    struct Switches {
        // The decision-service experience: both rollout switches on and the managed connection.
        bool decisionService = false;
        // Automatic edits (live up to typo) with the decision-service experience.
        bool automaticEdits = false;
        // Always-on checking in this mode, on the user's key.
        std::optional<AlwaysOnMode> alwaysOn;
        // The local tools as the connection, instead of the user's key.
        bool localTools = false;
        // The build's defaults as a new user meets them: no managed-service address, no stored
        // connection (so the local tools), no key.
        bool asBuilt = false;
        // A first run: onboarding opens at launch.
        bool firstRun = false;

        static Switches withDecisionService() {
            Switches switches;
            switches.decisionService = true;
            return switches;
        }
        static Switches builtDefaults() {
            Switches switches;
            switches.asBuilt = true;
            return switches;
        }
    };

    void TearDown() override;

    void compose(const Switches& switches);

    // The answer of the Anthropic API to every fix from now on.
    void anthropicAnswers(const QString& text);
    // The same, step by step (a gate to wait for, then the answer's bytes).
    void answerWith(std::vector<LoopbackHttpServer::Step> steps);
    // The decision service's JSON reply for one path ("/v2/decision", "/v2/instruction", ...).
    void serviceAnswers(const QByteArray& path, const QByteArray& json);
    // A decision reply of the wire format: a complete casual chat message that needs a typo edit.
    static QByteArray typoDecision();

    // Puts `text` into the field with the caret at its end and the field focused in front; the
    // field's element once it is the focused one. The GTK entry's placeholder ("Search or type")
    // makes it a search field, which the decision-service features leave alone: it gets a plain
    // one until the test ends.
    AXElement prepare(const Field& field, const QString& text);

    // Waits until the watcher watches the element: the program has seen the field focused (its
    // reads run off the main thread, and what is typed before it sees the field is not the
    // field's to it).
    bool watches(const FocusWatcher& watcher, const AXElement& element);

    // Gestures of right Ctrl through XTest, by key code.
    void doubleTap(bool shift = false);
    void tripleTap();
    // Holds right Ctrl until `shown` holds (at most a few seconds), then lets go.
    bool holdUntil(const std::function<bool()>& shown);
    void press(quint32 keysym);

    // The action bar's items: the index of the one with `id` (-1 while it shows none), and Down
    // presses until that one is selected.
    int barItemIndex(const QString& id) const;
    void selectBarItem(const QString& id);

    // Waits until the program is idle again: the activity lock released and no fix running.
    bool settles();
    // The messages the HUD (and the action bar's confirmation) showed since `compose`, in order.
    const std::vector<QString>& hudMessages() const { return hudMessages_; }
    // Waits until the HUD showed a message; the last one.
    std::optional<QString> awaitHUDMessage();

    // The caret or selection of the field, as the toolkit reports it through the adapter.
    static std::optional<TextRange> selectionOf(const AXElement& element);

    LoopbackHttpServer anthropic;
    LoopbackHttpServer service;
    TemporaryDefaults defaults;
    RecordingStatusItemHost statusItemHost;
    std::unique_ptr<LinuxGlobalShortcuts> shortcuts;
    std::unique_ptr<AppDelegate> program;
    // How often the program asked to end (its quit went through).
    int terminations = 0;

private:
    std::vector<QString> hudMessages_;
    std::vector<Subscription> hudSubscriptions_;
    bool plainEntry_ = false;
};

} // namespace tazel::test
