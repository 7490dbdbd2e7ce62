/*
 * Gathers the engine's context for a fix that has no captured field behind it; the locale and the
 * custom instructions are read on each call, so a changed setting counts from the next fix on.
 */
#include "App/Shell/ProgramFixContext.h"

#include "TazelKit/Engine/Fix/Prompt.h"
#include "TazelKit/Settings/SettingsStore.h"
#include "TazelKit/Support/LocaleIdentifier.h"

namespace tazel::ProgramFixContext {

FixContext make(const QString& requestBundleID, const SettingsStore& settings) {
    return FixContext{
        .appBundleID = requestBundleID,
        .localeIdentifier = LocaleIdentifier::current(),
        .allowsInlineActions = true,
        .customInstructions = Prompt::sanitizedInstructions(settings.customInstructions.value()),
    };
}

} // namespace tazel::ProgramFixContext
