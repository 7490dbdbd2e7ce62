/*
 * Carries one text from request to outcome in a single coroutine, `run`, which tries a local
 * answer first, then a spelling correction for a single word, then the provider under a deadline.
 * `describeRequest` settles what is sent and how the answer will be judged, and `accept` applies
 * that judgement, either building an outcome or throwing. Connection failures are sorted
 * afterwards into a refusal, a spelling fallback or an error for the caller. The engine, text and
 * context are passed into the coroutine by value, so they stay alive in its frame across
 * suspensions.
 */
#include "TazelKit/Engine/Fix/FixEngine.h"
#include "TazelKit/Support/ErrorMessage.h"

#include "TazelKit/Engine/Fix/FixEngineError.h"
#include "TazelKit/Engine/Fix/ProviderError.h"
#include "TazelKit/Engine/Fix/ResultNormalizer.h"
#include "TazelKit/Engine/LocalTools/DateCalculation.h"
#include "TazelKit/Engine/LocalTools/InlineActionError.h"
#include "TazelKit/Engine/LocalTools/InlineCalculator.h"
#include "TazelKit/Engine/LocalTools/LocalCalendar.h"
#include "TazelKit/Engine/LocalTools/TextTransforms.h"
#include "TazelKit/Engine/Spelling/SpellCheckPass.h"
#include "TazelKit/Engine/Text/CodeProtection.h"
#include "TazelKit/Engine/Text/TextDiff.h"
// The managed service's offline and unavailable errors lead to the spelling fallback too.
#include "TazelKit/Providers/BetaError.h"
#include "TazelKit/Support/Async/Cancellation.h"
#include "TazelKit/Support/Async/Clock.h"
#include "TazelKit/Support/Characters.h"
#include "TazelKit/Support/Log.h"
#include "TazelKit/Support/Timeout.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QThread>

#include <unicode/calendar.h>
#include <unicode/locid.h>

#include <chrono>

namespace tazel {

namespace {

// Selects the checks made in `accept`. Both spelling paths in `run` serve `plainFix` only.
enum class Kind { question, rewrite, plainFix };

// What is sent for one request, and how the answer is judged.
struct Request {
    Kind kind = Kind::plainFix;
    // For an action this is the action's own text, which can differ from the whole text the user
    // passed in. `accept` therefore takes both.
    QString text;
    // Set on every path of `describeRequest` that returns, so `run` dereferences it without a
    // check.
    std::optional<FixContext> context;
    double deadline = 0;
    // Set for `Kind::rewrite` only, the one kind for which `accept` dereferences it.
    std::optional<RewriteInstruction> instruction;
    bool isProtected = false;
    // Computed on the whole user text, not on `text` above; they do not fit `text` when the two
    // differ.
    std::vector<TextRange> ranges;
};

QString describe(const std::exception_ptr& error) {
    return errorMessage(error, QStringLiteral("unknown error"));
}

// For a refusal, the category the model reported ("none" without one).
std::optional<QString> refusalCategory(const std::exception_ptr& error) {
    // An exception pointer can only be inspected by rethrowing it, and it must not be null. Errors
    // of other types are swallowed here and give no category; the caller still holds the pointer
    // and can rethrow the original.
    try {
        std::rethrow_exception(error);
    } catch (const ProviderError& provider) {
        if (provider.kind() == ProviderError::Kind::refused) {
            return provider.category().value_or(QStringLiteral("none"));
        }
    } catch (...) {
    }
    return std::nullopt;
}

// Whether the chosen connection has no model to answer with (the local tools).
bool needsModel(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const ProviderError& provider) {
        return provider.kind() == ProviderError::Kind::needsModel;
    } catch (...) {
    }
    return false;
}

// Keeps the rule that `changed` is reported only when the result differs from the text passed in.
FixOutcome changedUnlessEqual(const QString& result, const QString& text) {
    return result == text ? FixOutcome::unchanged() : FixOutcome::changed(result);
}

// Without an application object there is no main thread to compare with, so the answer is true and
// `correctionsOnMain` asks the spelling pass in place instead of hopping.
bool isMainThread() {
    const QCoreApplication* application = QCoreApplication::instance();
    return application == nullptr || QThread::currentThread() == application->thread();
}

// The platform spell checker works on the main thread; already there, it is asked at once.
Task<std::vector<TextHunk>> correctionsOnMain(FixEngine::Spelling spelling, QString text) {
    if (!spelling) {
        co_return std::vector<TextHunk>();
    }
    // Both parameters are values held in the coroutine frame, so they are still alive after the
    // hop.
    if (!isMainThread()) {
        co_await resumeOnMain();
    }
    co_return spelling(text);
}

// Letters (with their marks), blanks of one line, "-", "(" and ")"; at least one letter; at most
// 60 characters.
bool isValidLanguage(const QString& language) {
    if (language.isEmpty() || Characters::count(language) > 60) {
        return false;
    }
    bool hasLetter = false;
    // Walks code points rather than UTF-16 units, so a letter stored as a surrogate pair is
    // classified as one character.
    for (const char32_t scalar : QStringView(language).toUcs4()) {
        const QChar::Category category = QChar::category(scalar);
        // Relies on the mark categories, and likewise the letter categories, being consecutive in
        // `QChar::Category`. "Portuguese (Brazil)" passes, "French2" fails at the digit, and "(-)"
        // gets through the loop but fails for want of a letter. A line break is a control
        // character and is rejected.
        const bool letter = (category >= QChar::Mark_NonSpacing && category <= QChar::Mark_Enclosing) ||
                            (category >= QChar::Letter_Uppercase && category <= QChar::Letter_Other);
        const bool blank = scalar == U'\t' || category == QChar::Separator_Space;
        if (letter) {
            hasLetter = true;
        } else if (!blank && scalar != U'-' && scalar != U'(' && scalar != U')') {
            return false;
        }
    }
    return hasLetter;
}

// `run` calls this only for actions whose `isLocal()` holds. Errors thrown by the local tools go
// straight to the caller, because no fallback surrounds this call.
QString localAnswer(const InlineAction& action, const FixContext& context, const Clock& clock) {
    switch (action.kind()) {
    case InlineAction::Kind::calculate:
        return InlineCalculator::evaluate(action.text());
    case InlineAction::Kind::date: {
        // "Now" comes from the engine's clock rather than from the system directly, so a clock
        // passed in by the caller decides what relative dates mean. Fractions of a millisecond are
        // dropped.
        const auto wall = clock.wallNow();
        const QDateTime now = QDateTime::fromMSecsSinceEpoch(
            std::chrono::duration_cast<std::chrono::milliseconds>(wall.time_since_epoch()).count());
        const std::unique_ptr<icu::Calendar> calendar = LocalCalendar::current();
        const icu::Locale locale(context.localeIdentifier.toUtf8().constData());
        return DateCalculation::evaluate(action.text(), now, *calendar, locale);
    }
    case InlineAction::Kind::transform:
        return TextTransforms::apply(*action.textTransform(), action.text());
    case InlineAction::Kind::ask:
    case InlineAction::Kind::rewrite:
        break;
    }
    return action.text();
}

// `text` must be the whole user text, since `request.ranges` was computed on it. Without
// protection the result passes through untouched.
QString preservingCode(const QString& result, const QString& text, const Request& request) {
    return request.isProtected ? CodeProtection::preservingCode(result, text, request.ranges) : result;
}

// Step through an answer that arrived: clean it, check it and build the outcome.
FixOutcome accept(const QString& answer, const QString& text, const FixContext& context,
                  const Request& request) {
    if (request.kind == Kind::plainFix) {
        const QString candidate = preservingCode(answer, text, request);
        QString normalized = ResultNormalizer::normalize(candidate, text, context.mayBeUnfinished);
        // Normalising may alter a code span that was just restored, so the spans are restored once
        // more whenever it changed anything.
        if (request.isProtected && normalized != candidate) {
            normalized = preservingCode(normalized, text, request);
        }
        return changedUnlessEqual(normalized, text);
    }

    QString cleaned = ResultNormalizer::stripThinkingTags(answer);
    cleaned = ResultNormalizer::stripTags(cleaned, request.text);
    cleaned = ResultNormalizer::withoutEmDashes(cleaned, request.text).trimmed();
    // Tested after the cleaning, so an answer of which only whitespace is left counts as empty
    // too.
    if (cleaned.isEmpty()) {
        throw FixEngineError::emptyResult();
    }
    if (request.isProtected) {
        // Range offsets hold only for the text they were computed on. When an action sent a
        // different text, the ranges are computed again for that text.
        const std::vector<TextRange> ranges =
            request.text == text ? request.ranges : CodeProtection::protectedRanges(request.text);
        cleaned = CodeProtection::preservingCode(cleaned, request.text, ranges);
        // Restoring code can change the answer, so emptiness is tested a second time.
        if (cleaned.trimmed().isEmpty()) {
            throw FixEngineError::emptyResult();
        }
    }

    if (request.kind == Kind::question) {
        if (ResultNormalizer::isReply(cleaned, request.text, ResultNormalizer::answerOpeners())) {
            throw FixEngineError::notACorrection();
        }
        // The request carries only the question, so the command is looked up again in the whole
        // text. If its question is the one that was sent, the command itself places the answer in
        // the text; otherwise the answer stands in for the whole text.
        const std::optional<InlineAction::AskCommand> command = InlineAction::askCommand(text);
        if (command && command->question == request.text) {
            return changedUnlessEqual(command->replacing(text, cleaned), text);
        }
        return changedUnlessEqual(InlineAction::preservingWhitespace(cleaned, text), text);
    }

    // No result is read here: a rejected rewrite leaves as an exception, which `run` may log and
    // then rethrows.
    ResultNormalizer::validateRewrite(cleaned, request.text, *request.instruction);
    return changedUnlessEqual(InlineAction::preservingWhitespace(cleaned, text), text);
}

// Builds the request or throws `InlineActionError` before a connection is used. Each path returns
// a filled value or throws, which is why `run` dereferences the result unchecked.
std::optional<Request> describeRequest(const FixEngine& engine, const QString& text,
                                       const FixContext& context, const std::optional<InlineAction>& action,
                                       std::vector<TextRange> ranges, bool isProtected) {
    Request request;
    request.isProtected = isProtected;
    request.ranges = std::move(ranges);
    if (!action) {
        request.kind = Kind::plainFix;
        request.text = text;
        request.context = context;
        request.deadline = engine.timeout();
        return request;
    }
    if (action->kind() == InlineAction::Kind::ask) {
        if (action->text().isEmpty()) {
            throw InlineActionError(InlineActionError::emptyQuestion);
        }
        request.kind = Kind::question;
        request.text = action->text();
        // Built afresh, so what is not named takes its default: a question carries no custom
        // instructions, no writing mode and no unfinished flag.
        request.context = FixContext{
            .appBundleID = context.appBundleID,
            .localeIdentifier = context.localeIdentifier,
            .isQuestion = true,
            .onFirstByte = context.onFirstByte,
            .onDelta = context.onDelta,
        };
        request.deadline = engine.questionTimeout();
        return request;
    }
    // Local actions were answered earlier in `run` and questions just above, so a rewrite is what
    // remains and its instruction can be dereferenced.
    const RewriteInstruction instruction = *action->rewriteInstruction();
    if (instruction.kind() == RewriteInstruction::Kind::translate) {
        if (!isValidLanguage(instruction.language()) || action->text().isEmpty()) {
            throw InlineActionError(InlineActionError::invalidTranslation);
        }
    } else if (action->text().isEmpty()) {
        throw InlineActionError(InlineActionError::emptyRewrite);
    }
    request.kind = Kind::rewrite;
    request.text = action->text();
    request.instruction = instruction;
    // Unlike a question, a rewrite keeps the custom instructions and the writing mode. The
    // unfinished flag is left at false here as well.
    request.context = FixContext{
        .appBundleID = context.appBundleID,
        .localeIdentifier = context.localeIdentifier,
        .rewrite = instruction,
        .customInstructions = context.customInstructions,
        .writingMode = context.writingMode,
        .onFirstByte = context.onFirstByte,
        .onDelta = context.onDelta,
    };
    request.deadline = engine.timeout();
    return request;
}

Task<FixOutcome> run(FixEngine engine, FixEngine::Spelling spelling, QString text, FixContext context,
                     std::optional<InlineAction> action) {
    checkCancellation();
    // An action handed in by the caller wins; the text is parsed for one only when there is none
    // and the context allows it.
    if (!action && context.allowsInlineActions) {
        action = InlineAction::parse(text);
    }

    const bool technical = action && action->kind() == InlineAction::Kind::rewrite &&
                           action->rewriteInstruction()->kind() == RewriteInstruction::Kind::technical;
    // Code writing mode protects plain fixes only. Among the actions, only a technical rewrite
    // turns protection on.
    const bool isProtected = technical || (!action && context.writingMode == WritingMode::code);
    std::vector<TextRange> ranges;
    if (isProtected) {
        ranges = CodeProtection::protectedRanges(text);
        // Comes before `describeRequest`, so text that is all code ends as unchanged without a
        // provider call.
        if (!CodeProtection::hasProse(text, ranges)) {
            co_return FixOutcome::unchanged();
        }
    }

    // Returns before a request is built, so no deadline applies and the provider is not involved.
    if (action && action->isLocal()) {
        const QString answer = localAnswer(*action, context, engine.clock());
        co_return changedUnlessEqual(InlineAction::preservingWhitespace(answer, text), text);
    }

    // `ranges` is moved from here; later steps must read `request.ranges`.
    const Request request = *describeRequest(engine, text, context, action, std::move(ranges), isProtected);

    // A word for which the spelling pass has no correction, or one that leaves it as it was, goes
    // on to the provider like other text.
    if (request.kind == Kind::plainFix && engine.usesSpellCheck() && SpellCheckPass::isSingleWord(text)) {
        const std::vector<TextHunk> hunks = co_await correctionsOnMain(spelling, text);
        if (!hunks.empty()) {
            const QString fixed = TextDiff::apply(hunks, text);
            if (fixed != text) {
                qCInfo(Log::engine, "Single word fixed locally");
                co_return changedUnlessEqual(preservingCode(fixed, text, request), text);
            }
        }
    }

    // The connection, under the request's deadline.
    Clock& clock = engine.clock();
    const auto start = clock.wallNow();
    std::optional<QString> answer;
    std::exception_ptr failure;
    // A handler may not contain `co_await`, and the spelling fallback needs one. The error is
    // therefore kept as a pointer and dealt with after the block.
    try {
        const std::shared_ptr<FixProvider> provider = engine.provider();
        const QString sentText = request.text;
        const FixContext sentContext = *request.context;
        // Named first: a capturing lambda built inside a co_await expression is destroyed twice
        // by GCC 12.
        auto call = [provider, sentText, sentContext]() -> Task<QString> {
            // The captures live in the closure, not in the coroutine frame, so the closure has to
            // outlast the call; it is moved into `withTimeout` for that. The captured shared
            // pointer keeps the provider alive meanwhile.
            co_return co_await provider->fix(sentText, sentContext);
        };
        answer = co_await withTimeout(clock, request.deadline, std::move(call));
    } catch (...) {
        failure = std::current_exception();
    }

    if (answer) {
        const double elapsed = std::chrono::duration<double>(clock.wallNow() - start).count();
        qCInfo(Log::engine, "%s returned in %.*fs", qUtf8Printable(engine.provider()->name()), 2, elapsed);
        // A cancellation that came while the provider was working wins over the answer it
        // delivered.
        checkCancellation();
        try {
            co_return accept(*answer, text, context, request);
        } catch (const FixEngineError& error) {
            // The user's text and the raw answer reach the log only if `logsText()` agrees. The
            // rejection is rethrown either way and does not lead to the spelling fallback below.
            if (engine.logsText()) {
                qCWarning(Log::engine, "Rejected (%s) unfinished=%s input=%s output=%s",
                          qUtf8Printable(error.debugDescription()),
                          context.mayBeUnfinished ? "true" : "false", qUtf8Printable(text),
                          qUtf8Printable(*answer));
            }
            throw;
        }
    }

    // From here on `answer` is empty, so `failure` was set by the handler above and is not null. A
    // refusal becomes an outcome for questions and rewrites as well as plain fixes.
    if (const std::optional<QString> category = refusalCategory(failure)) {
        qCInfo(Log::engine, "Provider refused (category: %s)", qUtf8Printable(*category));
        co_return FixOutcome::refused();
    }
    // Keeps a cancelled task from starting the spelling fallback or reporting the connection's
    // error instead of the cancellation.
    checkCancellation();
    // With the local tools as the connection the spelling pass is the whole plain fix, so a text it
    // leaves alone needs nothing; for an unreachable model it is a stand-in, and the failure stands.
    const bool localTools = needsModel(failure);
    if (request.kind == Kind::plainFix && (localTools || FixEngine::isReachabilityFailure(failure))) {
        if (engine.usesSpellCheck()) {
            const std::vector<TextHunk> hunks = co_await correctionsOnMain(spelling, text);
            const QString fixed = hunks.empty() ? text : TextDiff::apply(hunks, text);
            if (fixed != text) {
                if (localTools) {
                    qCInfo(Log::engine, "Local tools fixed spelling");
                } else {
                    qCInfo(Log::engine, "Model unreachable (%s); applied local spelling fixes",
                           qUtf8Printable(describe(failure)));
                }
                // Restoring the code can undo the corrections. If they all lay inside code spans,
                // the result equals the text again and is reported as unchanged.
                const QString result = preservingCode(fixed, text, request);
                co_return result == text ? FixOutcome::unchanged() : FixOutcome::spellingOnly(result);
            }
        }
        if (localTools) {
            co_return FixOutcome::unchanged();
        }
    }
    // Reached by failed questions and rewrites, by errors that are not about reachability, and by
    // an unreachable model when spelling changed nothing.
    std::rethrow_exception(failure);
}

} // namespace

// The clock is kept as a pointer so that engines stay assignable. A timeout of 30 with a question
// timeout of 10 gives 30 for both; 30 with 60 keeps 60.
FixEngine::FixEngine(std::shared_ptr<FixProvider> provider, Clock& clock, double timeout,
                     double questionTimeout, bool usesSpellCheck)
    : provider_(std::move(provider))
    , clock_(&clock)
    , timeout_(timeout)
    , questionTimeout_(timeout <= questionTimeout ? questionTimeout : timeout)
    , usesSpellCheck_(usesSpellCheck) {
}

// The original engine is not altered; the copy shares its provider and clock.
FixEngine FixEngine::withSpelling(Spelling spelling) const {
    FixEngine copy = *this;
    copy.spelling_ = std::move(spelling);
    return copy;
}

FixEngine FixEngine::withTextLogging(TextLogging textLogging) const {
    FixEngine copy = *this;
    copy.textLogging_ = std::move(textLogging);
    return copy;
}

// Hands `run` a copy of the engine, so the task does not depend on this object staying alive.
// `spelling_` travels separately because it has no public accessor.
Task<FixOutcome> FixEngine::fix(QString text, FixContext context, std::optional<InlineAction> action) const {
    return run(*this, spelling_, std::move(text), std::move(context), std::move(action));
}

bool FixEngine::isReachabilityFailure(const std::exception_ptr& error) {
    // Rethrowing a null pointer is undefined, so no error is answered here as no failure.
    if (!error) {
        return false;
    }
    try {
        std::rethrow_exception(error);
    } catch (const TimeoutError&) {
        return true;
    } catch (const BetaError& beta) {
        // Only these two values count; other errors of the managed service reach the caller
        // unchanged.
        return beta == BetaError::offline || beta == BetaError::unavailable;
    } catch (const ProviderError& provider) {
        return provider.isReachabilityFailure();
    } catch (...) {
        return false;
    }
}

} // namespace tazel
