#include "App/InstructionPanel/ZubAutomaticCoordinator.h"

#include "Platform/UserDefaults.h"
#include "TazelKit/Engine/Fix/UndoStore.h"
#include "TazelKit/Overlay/HUDController.h"
#include "TazelKit/Settings/SettingsStore.h"
#include "TazelKit/Support/Async/Async.h"
#include "TazelKit/Support/Log.h"
#include "TazelKit/Support/Timeout.h"
#include "TazelKit/TextAccess/AXAttributes.h"
#include "TazelKit/TextAccess/AccessibilityPermission.h"
#include "TazelKit/TextAccess/AppPolicyStore.h"
#include "TazelKit/TextAccess/CaretAnchor.h"
#include "TazelKit/Zub/AXInstructionTarget.h"
#include "TazelKit/Zub/AppEditCeilings.h"
#include "TazelKit/Zub/FieldEligibility.h"
#include "TazelKit/Zub/ZubRequestScheduler.h"

#include <algorithm>

namespace tazel {

namespace {

const QString checking = QStringLiteral("Checking\u2026");
const QString secureTextField = QStringLiteral("AXSecureTextField");

QByteArray bytes(const QString& text) {
    return text.toUtf8();
}

bool isCancellation(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const CancellationError&) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

ZubAutomaticCoordinator::ZubAutomaticCoordinator(Services services,
                                                 std::shared_ptr<AutomaticEditEngine> engine,
                                                 std::optional<QSet<QString>> allowedApps)
    : platform_(services.platform)
    , clock_(services.clock)
    , settings_(services.settings)
    , policies_(services.policies)
    , undo_(services.undo)
    , activity_(services.activity)
    , rollout_(services.rollout)
    , writeEngine_(services.writeEngine)
    , engine_(std::move(engine))
    , allowedApps_(std::move(allowedApps))
    , undoWatcher_(std::make_unique<AutomaticUndoWatcher>(platform_, engine_->ceilings(), policies_, clock_))
    , self_(std::make_shared<ZubAutomaticCoordinator*>(this)) {
    watcher_ = std::make_unique<FocusWatcher>(
        policies_, idleDelay, longIdleDelay,
        FocusWatcher::Services{platform_.accessibility, platform_.keyboard, platform_.workspace, clock_});
    watcher_->maximumObservedLength = maximumObservedLength;
    installWatcherCallbacks();

    const std::weak_ptr<ZubAutomaticCoordinator*> life = self_;
    undoWatcher_->onReverted = [life](const QString& bundleID, const QString& original) {
        if (const auto self = life.lock()) {
            (*self)->rejected_ = Seen{bundleID, original};
            (*self)->cancel(QStringLiteral("reverted"));
        }
    };
    const auto refreshLater = [life] {
        return spawn([life]() -> Task<void> {
            if (const auto self = life.lock()) {
                (*self)->refresh();
            }
            co_return;
        });
    };
    subscriptions_.push_back(settings_.objectWillChange().subscribe([life, refreshLater] {
        if (const auto self = life.lock()) {
            (*self)->cancel(QStringLiteral("settings changed"));
            (*self)->pendingRefresh_ = refreshLater();
        }
    }));
    subscriptions_.push_back(policies_.objectWillChange().subscribe([life, refreshLater] {
        if (const auto self = life.lock()) {
            (*self)->cancel(QStringLiteral("policy changed"));
            (*self)->engine_->invalidate();
            (*self)->pendingRefresh_ = refreshLater();
        }
    }));
    // An automatic edit taken back through the program's own undo counts as reverted.
    undo_.onRemoved = [life](const UndoEntry& entry) {
        if (const auto self = life.lock()) {
            (*self)->undoWatcher_->reverted(entry);
        }
    };
    refresh();
}

ZubAutomaticCoordinator::~ZubAutomaticCoordinator() {
    undo_.onRemoved = nullptr;
    task_.cancel();
    if (target_) {
        target_->stop();
    }
    // A write still under way can no longer clear the flag itself.
    if (writing_) {
        activity_.isBusy = false;
    }
}

void ZubAutomaticCoordinator::installWatcherCallbacks() {
    const std::weak_ptr<ZubAutomaticCoordinator*> life = self_;
    watcher_->permitsApp = [life](const QString& bundleID) {
        const auto self = life.lock();
        return self && (*self)->permitsApp(bundleID);
    };
    watcher_->permitsElement = [](const AXElement& element) { return permitsElement(element); };
    watcher_->onTyping = [life] {
        if (const auto self = life.lock()) {
            (*self)->lastInput_ = (*self)->now();
            (*self)->cancel(QStringLiteral("typing"));
        }
    };
    watcher_->onEarlyPause = [life](const AXElement& element, const AppRef&) {
        if (const auto self = life.lock()) {
            (*self)->earlyPause(element);
        }
    };
    watcher_->onNavigation = [life] {
        if (const auto self = life.lock()) {
            (*self)->cancel(QStringLiteral("navigation"));
        }
    };
    watcher_->onFocusChanged = [life](const AXElement&, const AppRef&) {
        if (const auto self = life.lock()) {
            (*self)->cancel(QStringLiteral("focus changed"));
            (*self)->attempted_.reset();
        }
    };
    watcher_->onTextIdle = [life](const AXElement&, const AppRef&, FocusWatcher::IdleStage stage) {
        if (const auto self = life.lock(); self && stage == FocusWatcher::IdleStage::short_) {
            (*self)->idle();
        }
    };
}

bool ZubAutomaticCoordinator::permitsApp(const QString& bundleID) const {
    if (allowedApps_ && !allowedApps_->contains(bundleID)) {
        return false;
    }
    FieldMetadata metadata(bundleID, std::nullopt, std::nullopt);
    metadata.appCeiling = engine_->ceilings().ceiling(bundleID);
    return !FieldEligibility().rejection(metadata, FieldEligibility::Intent::automatic).has_value();
}

bool ZubAutomaticCoordinator::permitsElement(const AXElement& element) {
    const auto read = [&element](const char* name) {
        try {
            return AX::attribute<std::optional<QString>>(element, QString::fromLatin1(name));
        } catch (const AXAttributeError&) {
            return std::optional<QString>();
        }
    };
    const std::optional<QString> role = read("AXRole");
    const std::optional<QString> subrole = read("AXSubrole");
    if (role == secureTextField || subrole == secureTextField) {
        return false;
    }
    return !FieldMetadata::looksLikeSearchOrAddress(subrole, read("AXPlaceholderValue"),
                                                    read("AXIdentifier"));
}

bool ZubAutomaticCoordinator::enabled() const {
    return rollout_.boolForKey(automaticKey) && settings_.providerChoice.value() == ProviderChoice::managed &&
           !settings_.isPaused.value() && AccessibilityPermission::isTrusted(platform_.accessibility);
}

void ZubAutomaticCoordinator::earlyPause(const AXElement& element) {
    if (!enabled() || !settings_.showHUD.value() || activity_.isBusy) {
        return;
    }
    if (const std::optional<TextRange> selection = AX::selectedTextRange(element);
        selection && selection->length > 0) {
        return;
    }
    if (const std::optional<QRectF> caret = CaretAnchor::rect(element, std::nullopt, platform_.screens)) {
        showChecking(*caret);
    }
}

void ZubAutomaticCoordinator::showChecking(const QRectF& anchor) {
    if (hud == nullptr) {
        return;
    }
    hud->showWorking(checking, anchor, 0);
    checkingGeneration_ = hud->generation();
}

void ZubAutomaticCoordinator::hideChecking() {
    if (hud != nullptr && checkingGeneration_ == hud->generation()) {
        hud->hide();
    }
    checkingGeneration_.reset();
}

void ZubAutomaticCoordinator::cancel(const QString& reason) {
    if (task_.isValid()) {
        cancelReason_ = reason;
        task_.cancel();
    }
    ++revision_;
    task_ = TaskHandle<void>();
    if (target_) {
        target_->stop();
        target_.reset();
    }
    hideChecking();
}

void ZubAutomaticCoordinator::refresh() {
    cancel(QStringLiteral("superseded"));
    watcher_->stop();
    if (enabled()) {
        watcher_->start();
    }
}

bool ZubAutomaticCoordinator::startAllowed() {
    const Duration current = now();
    const Duration window = std::chrono::seconds(60);
    std::erase_if(times_, [&](Duration start) { return current - start > window; });
    return times_.size() < maximumStartsPerMinute;
}

void ZubAutomaticCoordinator::idle() {
    if (!enabled()) {
        return;
    }
    if (activity_.isBusy) {
        qCInfo(Log::focus) << "Zub automatic waiting: another fix holds the field";
        return;
    }
    cancel(QStringLiteral("superseded"));

    const AppRef app = platform_.workspace.frontmostApplication();
    const std::optional<QString> identifier = app ? app->bundleIdentifier() : std::nullopt;
    if (!identifier || identifier->isEmpty()) {
        return;
    }
    const QString& bundleID = *identifier;
    const EditLevel ceiling = engine_->ceilings().ceiling(bundleID);

    std::shared_ptr<AXInstructionTarget> captured;
    try {
        captured = AXInstructionTarget::capture({platform_, policies_, rollout_, writeEngine_, clock_},
                                                FieldEligibility::Intent::automatic, ceiling);
    } catch (...) {
        qCInfo(Log::focus, "Zub automatic skipped %s: %s", bytes(bundleID).constData(),
               bytes(FieldEligibility::Rejection::logReason(std::current_exception())).constData());
        return;
    }
    const Seen seen{bundleID, captured->snapshot().text()};

    if (rejected_ && rejected_->bundleID == bundleID) {
        if (rejected_->text == seen.text) {
            captured->stop();
            return;
        }
        rejected_.reset();
    }
    if (attempted_ == seen) {
        captured->stop();
        return;
    }
    if (!startAllowed()) {
        captured->stop();
        return;
    }

    const Pass pass{revision_, bundleID, seen.text, now()};
    times_.push_back(pass.started);
    attempted_ = seen;
    target_ = captured;
    if (settings_.showHUD.value() && captured->anchor()) {
        showChecking(*captured->anchor());
    }
    const std::weak_ptr<ZubAutomaticCoordinator*> life = self_;
    captured->onInvalidated = [life] {
        if (const auto self = life.lock()) {
            (*self)->cancel(QStringLiteral("field changed"));
        }
    };
    const TaskHandle<void> started =
        spawn([life, captured, pass]() -> Task<void> { co_await decide(life, captured, pass); });
    if (revision_ == pass.revision && !started.isFinished()) {
        task_ = started;
    }
}

Task<void> ZubAutomaticCoordinator::decide(std::weak_ptr<ZubAutomaticCoordinator*> life,
                                           std::shared_ptr<AXInstructionTarget> target, Pass pass) {
    std::shared_ptr<AutomaticEditEngine> engine;
    Clock* clock = nullptr;
    if (const auto self = life.lock()) {
        engine = (*self)->engine_;
        clock = &(*self)->clock_;
    } else {
        co_return;
    }
    const ContextSignals fieldSignals = target->contextSignals();

    std::optional<AutomaticEditEngine::Candidate> candidate;
    std::exception_ptr failure;
    try {
        // A background request: whatever the user waits for goes first.
        const auto binding = ZubRequestScheduler::foreground.bind(false);
        auto operation = [engine, text = pass.text, fieldSignals]() -> Task<AutomaticEditEngine::Candidate> {
            co_await resumeOnMain();
            co_return co_await engine->candidate(text, fieldSignals, false);
        };
        candidate = co_await withTimeout(*clock, decisionTimeout, std::move(operation));
        checkCancellation();
    } catch (...) {
        failure = std::current_exception();
    }
    const auto self = life.lock();
    if (!self) {
        co_return;
    }
    ZubAutomaticCoordinator& coordinator = **self;
    if (failure) {
        coordinator.logStop(pass.bundleID, failure, isCancellation(failure));
        coordinator.finish(pass);
        co_return;
    }
    co_await act(life, &coordinator, std::move(target), pass, *candidate);
}

Task<void> ZubAutomaticCoordinator::act(std::weak_ptr<ZubAutomaticCoordinator*> life,
                                        ZubAutomaticCoordinator* coordinator,
                                        std::shared_ptr<AXInstructionTarget> target, const Pass& pass,
                                        const AutomaticEditEngine::Candidate& candidate) {
    if (coordinator->revision_ != pass.revision || !coordinator->enabled() || coordinator->activity_.isBusy ||
        !target->validate()) {
        coordinator->finish(pass);
        co_return;
    }
    const bool live = coordinator->rollout_.boolForKey(liveKey);
    const AutomaticDecision& decision = candidate.decision;
    qCInfo(Log::focus, "Zub decision level=%s reason=%s context=%s shadow=%s elapsed_ms=%ld",
           bytes(decision.level.rawValue()).constData(), bytes(decision.reason.rawValue()).constData(),
           bytes(decision.context.rawValue()).constData(), live ? "false" : "true",
           static_cast<long>(coordinator->millisecondsSince(pass.started)));
    if (!live || coordinator->liveCeiling().rank() < decision.level.rank()) {
        coordinator->finish(pass);
        co_return;
    }
    if (!candidate.text) {
        qCInfo(Log::focus, "Zub automatic no candidate for level=%s",
               bytes(decision.level.rawValue()).constData());
        coordinator->finish(pass);
        co_return;
    }

    coordinator->activity_.isBusy = true;
    coordinator->watcher_->isApplyingEdit = true;
    coordinator->writing_ = true;
    const Duration writeStarted = coordinator->now();
    const std::optional<UndoEntry> latestBefore = coordinator->undo_.latest();
    // The write runs as a task of its own: a cancel meanwhile does not cut it short.
    UndoStore* undo = &coordinator->undo_;
    const QString text = *candidate.text;
    const TaskHandle<void> write =
        spawn([target, text, undo]() -> Task<void> { co_await target->applyAutomatic(text, *undo); });
    std::exception_ptr failure;
    try {
        co_await write;
    } catch (...) {
        failure = std::current_exception();
    }
    const auto self = life.lock();
    if (!self) {
        co_return;
    }
    coordinator = *self;
    if (!failure) {
        qCInfo(Log::focus, "Zub applied level=%s observed_input_to_write_ms=%ld write_ms=%ld",
               bytes(decision.level.rawValue()).constData(),
               static_cast<long>(coordinator->millisecondsSince(coordinator->lastInput_)),
               static_cast<long>(coordinator->millisecondsSince(writeStarted)));
        coordinator->attempted_ = Seen{pass.bundleID, text};
        coordinator->endWrite(latestBefore);
    } else {
        coordinator->endWrite(latestBefore);
        coordinator->logStop(pass.bundleID, failure, isCancellation(failure));
    }
    coordinator->finish(pass);
}

void ZubAutomaticCoordinator::logStop(const QString& bundleID, const std::exception_ptr& error,
                                      bool cancelled) const {
    if (cancelled) {
        qCInfo(Log::focus, "Zub automatic cancelled %s: %s", bytes(bundleID).constData(),
               bytes(cancelReason_).constData());
    } else {
        qCInfo(Log::focus, "Zub automatic failed %s: %s", bytes(bundleID).constData(),
               bytes(FieldEligibility::Rejection::logReason(error)).constData());
    }
}

EditLevel ZubAutomaticCoordinator::liveCeiling() const {
    const std::optional<QString> raw = rollout_.stringForKey(liveCeilingKey);
    return raw ? EditLevel::fromRawValue(*raw).value_or(EditLevel::skip) : EditLevel(EditLevel::skip);
}

void ZubAutomaticCoordinator::endWrite(const std::optional<UndoEntry>& latestBefore) {
    watcher_->didApplyEdit();
    watcher_->isApplyingEdit = false;
    activity_.isBusy = false;
    writing_ = false;
    // Only an entry this write pushed is watched: after a failed write the newest entry is an
    // older edit, whose watch must not start again.
    const std::optional<UndoEntry> latest = undo_.latest();
    if (latest && latest->origin() == UndoEntry::Origin::automatic &&
        !(latestBefore && latest->isSameEntry(*latestBefore))) {
        undoWatcher_->watch(*latest);
    }
}

void ZubAutomaticCoordinator::finish(const Pass& pass) {
    if (revision_ != pass.revision) {
        return;
    }
    if (target_) {
        target_->stop();
        target_.reset();
    }
    task_ = TaskHandle<void>();
    hideChecking();
}

Duration ZubAutomaticCoordinator::now() const {
    return clock_.now(ClockKind::continuous);
}

double ZubAutomaticCoordinator::millisecondsSince(Duration start) const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(now() - start).count();
}

} // namespace tazel
