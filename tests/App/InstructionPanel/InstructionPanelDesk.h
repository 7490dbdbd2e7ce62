#pragma once

#include "App/FixCoordination/ActivityLock.h"
#include "App/InstructionPanel/InstructionPanelController.h"
#include "TazelKit/Engine/Fix/UndoStore.h"
#include "TazelKit/Overlay/ClockOverlayScheduler.h"
#include "TazelKit/Overlay/HUDController.h"
#include "TazelKit/Providers/BetaError.h"
#include "TazelKit/Support/Async/Async.h"
#include "TazelKit/TextAccess/AppPolicyStore.h"
#include "TazelKit/Zub/AppEditCeilings.h"
#include "TazelKit/Zub/AutomaticEditEngine.h"
#include "TazelKit/Zub/InstructionProvider.h"
#include "tests/App/FixCoordination/FixDesk.h"
#include "tests/Common/AsyncTesting.h"
#include "tests/Common/FakeDecisionProvider.h"
#include "tests/Common/FakeDisplayPreferences.h"
#include "tests/Common/FakeSpellChecker.h"
#include "tests/Common/SimulatedTextDesk.h"
#include "tests/Common/TemporaryDefaults.h"
#include "tests/Zub/ZubAnswerSamples.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include <chrono>
#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace tazel::test {

// An instruction provider with scripted replies, each after an optional delay on the task clock;
// every call is recorded. Without a script it answers "OK".
class ScriptedInstructionProvider final : public InstructionProvider {
public:
    explicit ScriptedInstructionProvider(Clock& clock) : clock_(clock) {}

    struct Step {
        std::variant<InstructionResult, std::exception_ptr> outcome;
        double delay = 0;

        static Step edit(QString text, double delay = 0) {
            return {InstructionResult::edit(std::move(text)), delay};
        }
        static Step answer(QString text, double delay = 0) {
            return {InstructionResult::answer(std::move(text), QStringLiteral("Copy")), delay};
        }
        template <class E>
        static Step error(E error, double delay = 0) {
            return {std::make_exception_ptr(std::move(error)), delay};
        }
    };
    struct Call {
        QString instruction;
        QString text;
    };

    std::deque<Step> script;
    std::vector<Call> calls;

    Task<InstructionResult> respond(QString instruction, QString text, ContextSignals) override {
        calls.push_back({instruction, text});
        Step step = script.empty() ? Step::answer(QStringLiteral("OK")) : script.front();
        if (!script.empty()) {
            script.pop_front();
        }
        if (step.delay > 0) {
            co_await sleepFor(clock_, durationFromSeconds(step.delay));
        }
        if (const auto* error = std::get_if<std::exception_ptr>(&step.outcome)) {
            std::rethrow_exception(*error);
        }
        co_return std::get<InstructionResult>(step.outcome);
    }

private:
    Clock& clock_;
};

// The instruction panel over a simulated desktop on a virtual clock: this program and TextEdit in
// front with a focused field laid out on screen; the policy store, undo store, busy flag and HUD;
// a scripted instruction provider; and an edit engine whose decision service is down, so that the
// local spelling pass ("teh" -> "the") answers an empty instruction. The shell's callbacks are
// recorded; `allowed` is a switch.
//
//     InstructionPanelDesk desk(u"teh cat"_s);
//     desk.showPanel();                          // captured, shown, this program in front
//     desk.typeInstruction(u"Make it friendlier"_s);
//     desk.provider->script.push_back(Step::edit(u"Hello, cat!"_s));
//     desk.pressReturn(); desk.settle();
struct InstructionPanelDesk : SimulatedTextDesk {
    TemporaryDefaults defaults;
    AppPolicyStore policies{defaults.defaults()};
    UndoStore undo{20, 600, [this] { return clock.wallNow(); }};
    ActivityLock activity;
    std::shared_ptr<FakeDisplayPreferences> displayPreferences = std::make_shared<FakeDisplayPreferences>();
    std::shared_ptr<ClockFader> fader = std::make_shared<ClockFader>(clock);
    HUDController hud{overlays()};

    AppEditCeilings ceilings{defaults.defaults(), clock};
    FakeSpellChecker checker;
    FakeLanguageRecognizer recognizer;
    std::shared_ptr<FakeDecisionProvider> decisions = std::make_shared<FakeDecisionProvider>();
    std::shared_ptr<AutomaticEditEngine> engine = std::make_shared<AutomaticEditEngine>(
        decisions, ceilings, clock, SpellCheckPass::Services{checker, recognizer, {QStringLiteral("en_US")}});
    std::shared_ptr<ScriptedInstructionProvider> provider =
        std::make_shared<ScriptedInstructionProvider>(clock);
    bool allowed = true;

    std::unique_ptr<InstructionPanelController> controller;
    std::vector<bool> busyChanges;
    int nothingFound = 0;

    explicit InstructionPanelDesk(const QString& text = QStringLiteral("the cat sat on the mat"),
                                  const QString& bundleIdentifier = QStringLiteral("com.apple.TextEdit"))
        : SimulatedTextDesk(text, bundleIdentifier) {
        field->setLayout(QPointF(100, 200), 7, 16);
        field->setSelection(TextRange{text.size(), 0});
        for (const char* word : {"the", "cat", "sat", "on", "mat", "see", "you", "soon"}) {
            checker.words.insert(QString::fromLatin1(word));
        }
        checker.suggestions = {{QStringLiteral("teh"), {QStringLiteral("the")}}};
        decisions->classifyError = std::make_exception_ptr(BetaError(BetaError::unavailable));
        controller = std::make_unique<InstructionPanelController>(
            InstructionPanelController::Services{
                {desktop.platform(), policies, defaults.defaults(), SimulatedTextDesk::engine, clock},
                undo,
                activity,
                overlays()},
            provider, [this] { return allowed; }, engine);
        controller->hud = &hud;
        controller->onBusyChanged = [this](bool busy) { busyChanges.push_back(busy); };
        controller->onNothingFound = [this] { ++nothingFound; };
    }
    ~InstructionPanelDesk() {
        // Nothing of the controller may still run when the desk goes.
        controller->task().cancel();
        drive([this] { return !controller->task().isValid() || controller->task().isFinished(); });
        controller.reset();
    }

    OverlayEnvironment overlays() {
        return {displayPreferences,
                std::shared_ptr<const Screens>(std::shared_ptr<void>(), &desktop.screens()),
                std::make_shared<ClockOverlayScheduler>(clock), fader};
    }

    InstructionInputPanel& panel() const { return controller->panel(); }

    // Runs main-loop work and moves virtual time in small steps until `done` holds; false when
    // `limit` of virtual time has passed first.
    bool drive(const std::function<bool()>& done, Duration limit = std::chrono::seconds(30)) {
        const Duration end = clock.uptime() + limit;
        while (true) {
            pumpMainLoop();
            desktop.deliverNotifications();
            pumpMainLoop();
            if (done()) {
                return true;
            }
            if (clock.uptime() >= end) {
                return false;
            }
            clock.advance(std::chrono::milliseconds(10));
        }
    }
    // Lets queued work run without moving time.
    void pump() {
        pumpMainLoop();
        desktop.deliverNotifications();
        pumpMainLoop();
    }
    // Runs until no request or write runs and nothing is closing.
    bool settle() {
        return drive([this] {
            const TaskHandle<void>& task = controller->task();
            return (!task.isValid() || task.isFinished()) && !controller->isClosing();
        });
    }

    // Holds the gesture: the panel opens and, as the window manager does, this program comes to
    // the front with it.
    void showPanel() {
        controller->show();
        if (controller->isShown()) {
            desktop.activate(self);
        }
        pump();
    }
    void typeInstruction(const QString& text) {
        for (const QChar c : text) {
            QKeyEvent event(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(panel().input(), &event);
        }
    }
    void pressKey(int key, QWidget* target = nullptr) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(target ? target : static_cast<QWidget*>(panel().input()), &event);
    }
    void pressReturn() { pressKey(Qt::Key_Return); }

    // The decision service answers that the field needs no edit.
    void serviceFindsNothing() {
        decisions->classifyError = nullptr;
        decisions->answers = confidentAnswers();
        decisions->answers.insert_or_assign(QStringLiteral("needs_edit"), noulAnswer(0.1));
    }

    QString inputText() const { return panel().input()->text(); }
    QString message() const { return panel().message(); }
    std::optional<InstructionSession::State::Kind> state() const {
        const auto& session = controller->session();
        return session ? std::optional(session->state().kind()) : std::nullopt;
    }
};

} // namespace tazel::test
