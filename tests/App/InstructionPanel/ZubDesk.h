#pragma once

#include "App/InstructionPanel/ZubAutomaticCoordinator.h"
#include "Platform/UserDefaults.h"
#include "TazelKit/Support/Async/Sleep.h"
#include "TazelKit/Support/Async/ThreadPool.h"
#include "TazelKit/Zub/AppEditCeilings.h"
#include "TazelKit/Zub/AutomaticEditEngine.h"
#include "tests/App/FixCoordination/FixDesk.h"
#include "tests/Common/FakeDecisionProvider.h"
#include "tests/Common/FakeSpellChecker.h"
#include "tests/Common/LogCapture.h"
#include "tests/Zub/ZubAnswerSamples.h"

#include <chrono>
#include <memory>

namespace tazel::test {

// A decision provider whose classification takes `delay` seconds of the clock.
class SlowDecisionProvider final : public FakeDecisionProvider {
public:
    explicit SlowDecisionProvider(Clock& clock) : clock_(clock) {}

    double delay = 0;
    Task<Answers> classify(QString text, ContextSignals fieldSignals,
                           std::optional<ContextKind> context) override {
        co_await sleepFor(clock_, durationFromSeconds(delay), ClockKind::continuous);
        co_return co_await FakeDecisionProvider::classify(text, fieldSignals, context);
    }

private:
    Clock& clock_;
};

// The fix desk with the decision service's side added: the rollout keys as the shell registers
// them, the automatic edit engine over scripted decisions and a small word list, and the
// automatic-edit coordinator with the desk's HUD. Logging is recorded.
//
//     ZubDesk desk(u"teh cat sat"_s);
//     desk.answer(u"casual_chat"_s, u"typo"_s);
//     desk.automatic->idle();
//     desk.settle();
//     EXPECT_EQ(desk.field->text(), u"the cat sat"_s);
struct ZubDesk : FixDesk {
    LogCapture log;
    FakeSpellChecker checker;
    FakeLanguageRecognizer recognizer;
    AppEditCeilings ceilings{defaults.defaults(), clock};
    std::shared_ptr<FakeDecisionProvider> decisions = std::make_shared<FakeDecisionProvider>();
    std::shared_ptr<AutomaticEditEngine> engine;
    std::unique_ptr<ZubAutomaticCoordinator> automatic;

    // The rollout keys as the shell registers them.
    static PlistValue::Dictionary registeredRollout() {
        return {
            {ZubAutomaticCoordinator::automaticKey, PlistValue(true)},
            {ZubAutomaticCoordinator::liveKey, PlistValue(true)},
            {ZubAutomaticCoordinator::liveCeilingKey, PlistValue(QStringLiteral("typo"))},
        };
    }

    explicit ZubDesk(const QString& text = {}, const PlistValue::Dictionary& rollout = registeredRollout())
        : FixDesk(text) {
        defaults->registerDefaults(rollout);
        for (const char* word : {"the", "cat", "sat", "on", "a", "mat", "see", "you", "soon", "thanks"}) {
            checker.words.insert(QString::fromLatin1(word));
        }
        checker.suggestions = {{QStringLiteral("teh"), {QStringLiteral("the")}}};
        quiesce();
        engine = std::make_shared<AutomaticEditEngine>(
            decisions, ceilings, clock,
            SpellCheckPass::Services{checker, recognizer, {QStringLiteral("en_US")}});
        automatic = std::make_unique<ZubAutomaticCoordinator>(
            ZubAutomaticCoordinator::Services{desktop.platform(), clock, settings, policies, undoStore,
                                              activity, defaults.defaults(), writeEngine},
            engine);
        automatic->hud = &hud;
    }
    ~ZubDesk() {
        automatic->cancel(QStringLiteral("superseded"));
        settleAutomatic();
        automatic.reset();
    }

    // Lets the work of other threads and the main loop run out, without moving the clock.
    static void quiesce() {
        do {
            ThreadPool::shared()->waitIdle(std::chrono::milliseconds(1000));
            pumpMainLoop();
        } while (
            waitUntil([] { return MainExecutor::shared()->hasPending(); }, std::chrono::milliseconds(2)));
    }

    // Decisions of the service: complete, needing an edit, the context and the edit size chosen
    // with confidence. `generated` is the service's edited text for polish and rewrite.
    void answer(const QString& context, const QString& size,
                std::optional<QString> generated = std::nullopt) {
        decisions->answers = confidentAnswers();
        decisions->answers.insert_or_assign(QStringLiteral("context"), contextAnswer(context, 0.9));
        decisions->answers.insert_or_assign(QStringLiteral("edit_size"), sizeAnswer(size, 0.9));
        decisions->generated = std::move(generated);
    }
    // Nothing to edit.
    void answerNoEdit() {
        decisions->answers = confidentAnswers();
        decisions->answers.insert_or_assign(QStringLiteral("needs_edit"), noulAnswer(0.1));
    }
    int classifications() const {
        return static_cast<int>(std::count_if(decisions->calls.begin(), decisions->calls.end(),
                                              [](const auto& call) { return call.operation == "classify"; }));
    }

    // Like `drive`, but a decision's reply takes no virtual time: the clock moves only once the
    // thread pool is idle and the main loop has nothing queued.
    bool driveAutomatic(const std::function<bool()>& done, Duration limit = std::chrono::seconds(30)) {
        const Duration end = clock.uptime() + limit;
        while (true) {
            pumpMainLoop();
            if (done()) {
                return true;
            }
            if (clock.uptime() >= end) {
                return false;
            }
            ThreadPool::shared()->waitIdle(std::chrono::milliseconds(1000));
            if (waitUntil([] { return MainExecutor::shared()->hasPending(); },
                          std::chrono::milliseconds(2))) {
                continue;
            }
            const Duration left = end - clock.uptime();
            clock.advance(std::min({clock.untilNextTimer().value_or(left), left, maximumStep}));
        }
    }
    // Runs until no decision runs.
    bool settleAutomatic() {
        return driveAutomatic([this] { return !automatic->hasTask(); });
    }
    // A typing pause's pass, run to its end.
    void pause() {
        automatic->idle();
        settleAutomatic();
    }
    // The field's text changes (the caret at its end) and the watcher hears of it.
    void replaceText(const QString& text) {
        field->setText(text);
        field->setSelection({text.size(), 0});
        desktop.deliverNotifications();
        pumpMainLoop();
    }
    // Puts another editor in front; the desk's `app` and `field` become its own.
    void focusEditor(const QString& bundleID, const QString& text) {
        app = desktop.addApp(bundleID, QStringLiteral("Editor"));
        field = app->addFocusedTextField(text);
        field->setLayout(QPointF(100, 200), 7, 16);
        field->setSelection({text.size(), 0});
        desktop.activate(app);
        desktop.deliverNotifications();
        pumpMainLoop();
    }
    // From now on the editor in front reports every write done and keeps its text. The
    // Accessibility writer remembers such an application for the rest of the process: give each
    // test that needs one an editor of its own (`focusEditor`).
    void ignoreWrites() {
        app->quirks.ignoresSelectedTextWrites = true;
        app->quirks.ignoresRangeReplacement = true;
        app->quirks.ignoresValueWrites = true;
        app->quirks.ignoresPaste = true;
    }
    // The user types at the end of the field, then lets `seconds` pass.
    void type(const QString& text, double seconds) {
        desktop.userTypes(text);
        desktop.deliverNotifications();
        const Duration until = clock.uptime() + durationFromSeconds(seconds);
        driveAutomatic([this, until] { return clock.uptime() >= until; });
    }

    std::vector<QString> focusLines(QStringView part) const {
        std::vector<QString> lines;
        for (const LogEntry& entry : log.entries(QStringLiteral("com.hethan.vossel.focus"))) {
            if (entry.message.contains(part)) {
                lines.push_back(entry.message);
            }
        }
        return lines;
    }
};

} // namespace tazel::test
