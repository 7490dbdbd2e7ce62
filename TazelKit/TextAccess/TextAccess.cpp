#include "TazelKit/TextAccess/TextAccess.h"

#include "TazelKit/Support/Async/Async.h"
#include "TazelKit/Support/ClipboardKeys.h"
#include "TazelKit/Support/Log.h"
#include "TazelKit/TextAccess/AXTextProvider.h"
#include "TazelKit/TextAccess/AccessibilityCall.h"
#include "TazelKit/TextAccess/AppPolicyStore.h"
#include "TazelKit/TextAccess/PasteboardProvider.h"
#include "TazelKit/TextAccess/TextAccessError.h"

namespace tazel {

namespace {

using Case = TextAccessError::Case;

const QString unknownApplication = QStringLiteral("unknown");

QString bundleIdentifierOf(const AppRef& app) {
    return app ? app->bundleIdentifier().value_or(unknownApplication) : unknownApplication;
}

// The name that a refusal shows: the application's name, else its identifier, else "unknown".
QString displayName(const AppRef& app) {
    if (app) {
        if (const std::optional<QString> name = app->localizedName()) {
            return *name;
        }
    }
    return bundleIdentifierOf(app);
}

// Whether the application's focused element is a password field; an element that cannot be
// found is not one.
bool focusesPasswordField(const AXTextProvider& ax, const AppRef& app) {
    try {
        return AXTextProvider::isSecureField(ax.focusedElement(app));
    } catch (const TextAccessError&) {
        return false;
    }
}

// The clipboard road posts copy and paste keys: an application without them (xterm, where the
// keys would interrupt the running command) is refused before anything is posted.
void requireClipboardKeys(const AppRef& app) {
    if (app && clipboardKeys(bundleIdentifierOf(app)) == ClipboardKeys::none) {
        throw TextAccessError::noClipboardKeys(displayName(app));
    }
}

// The Accessibility errors under the automatic policy that are final: the clipboard would
// refuse or fail the same way.
bool endsAutomaticCapture(Case errorCase) {
    return errorCase == Case::notTrusted || errorCase == Case::secureField || errorCase == Case::emptyText;
}

} // namespace

TextAccess::TextAccess(AXTextProvider& ax, PasteboardProvider& pasteboard, AppPolicyStore& policies)
    : ax_(ax)
    , pasteboard_(pasteboard)
    , policies_(policies) {
}

Task<TextCapture> TextAccess::capture(std::optional<qint32> pid) {
    const AppRef target = ax_.trustedTarget(pid);
    const QString bundleIdentifier = bundleIdentifierOf(target);
    const AppPolicy policy = policies_.policy(bundleIdentifier);
    const Accessibility& accessibility = ax_.platform().accessibility;
    const bool password =
        co_await accessibilityCall(accessibility, [&] { return focusesPasswordField(ax_, target); });
    if (password) {
        throw TextAccessError(Case::secureField);
    }
    const qint32 targetPid = target->processIdentifier();
    const auto captureField = [&] { return ax_.capture(targetPid); };
    switch (policy) {
    case AppPolicy::auto_: {
        std::optional<TextAccessError> failure;
        try {
            co_return co_await accessibilityCall(accessibility, captureField);
        } catch (const TextAccessError& error) {
            failure = error;
        }
        if (endsAutomaticCapture(failure->errorCase())) {
            throw *failure;
        }
        qCInfo(Log::textAccess, "AX capture failed (%s); falling back to pasteboard",
               qUtf8Printable(failure->errorDescription()));
        requireClipboardKeys(target);
        co_return co_await pasteboard_.capture(targetPid);
    }
    case AppPolicy::ax:
        co_return co_await accessibilityCall(accessibility, captureField);
    case AppPolicy::pasteboard:
        requireClipboardKeys(target);
        co_return co_await pasteboard_.capture(targetPid);
    case AppPolicy::disabled:
        break;
    }
    throw TextAccessError::disabledForApp(displayName(target));
}

bool TextAccess::isEnabled(const TextCapture& capture) const {
    return policies_.policy(capture.bundleIdentifier()) != AppPolicy::disabled;
}

void TextAccess::validatePolicy(const TextCapture& capture) const {
    if (!isEnabled(capture)) {
        throw TextAccessError::disabledForApp(displayName(capture.app));
    }
}

Task<void> TextAccess::replace(TextCapture capture, QString text,
                               std::optional<qsizetype> preservingCaretAt) {
    validatePolicy(capture);
    // Asked again before every step of the write: switching the application off stops it.
    auto stillEnabled = [this, capture] { return isEnabled(capture); };
    if (capture.path == TextPath::ax) {
        co_await ax_.replace(capture, text, stillEnabled, preservingCaretAt);
        co_return;
    }
    if (capture.app) {
        const bool password = co_await accessibilityCall(
            ax_.platform().accessibility, [&] { return focusesPasswordField(ax_, capture.app); });
        if (password) {
            throw TextAccessError(Case::secureField);
        }
    }
    requireClipboardKeys(capture.app);
    co_await pasteboard_.replace(capture, text, stillEnabled);
}

void TextAccess::endWithoutWrite(const TextCapture& capture) {
    pasteboard_.collapseSelection(capture);
}

} // namespace tazel
