/*
 * Builds the shared services over the desktop's bundle and wraps some of them as functions for
 * other parts. The wrappers look things up when called, not when made, and differ in what must
 * outlive them.
 */
#include "App/Shell/SharedServices.h"

#include "App/Shell/PlatformServices.h"
#include "TazelKit/Engine/Spelling/CldLanguageRecognizer.h"
#include "TazelKit/Engine/Spelling/NuspellChecker.h"
#include "TazelKit/Providers/BetaAccessStore.h"
#include "TazelKit/Providers/BetaUsageStore.h"
#include "TazelKit/Providers/UsageTracker.h"
#include "TazelKit/Support/Keychain.h"
#include "TazelKit/Support/Log.h"

namespace tazel {

SharedServices::SharedServices(const PlatformServices& platform)
    : defaults_(platform.defaults)
    , spellChecker_(std::make_unique<NuspellChecker>())
    , recognizer_(std::make_unique<const CldLanguageRecognizer>())
    , usage_(std::make_unique<UsageTracker>(platform.defaults, platform.clock))
    , betaAccess_(BetaAccessStore::make(
          platform.managedServiceURL, platform.transport,
          Keychain(QString::fromLatin1(Keychain::defaultService), platform.keychain), platform.clock)) {
    // The callback shares ownership of the access store, so that it stays valid for as long as the
    // allowance store may call it.
    const std::shared_ptr<BetaAccessStore> access = betaAccess_;
    betaUsage_ = std::make_unique<BetaUsageStore>([access]() -> Task<BetaStatus> { return access->status(); },
                                                  platform.clock);
}

SharedServices::~SharedServices() = default;

SpellCheckPass::Services SharedServices::spelling() const {
    return SpellCheckPass::platform(*spellChecker_, *recognizer_);
}

FixEngine::Spelling SharedServices::fixSpelling() const {
    // Captures this object, which must therefore outlive the engines given the function.
    return [this](const QString& text) { return SpellCheckPass::corrections(text, spelling()); };
}

std::function<bool()> SharedServices::verboseLogging() const {
    // Captures the defaults, not this object, so only the defaults must outlive the function. A
    // changed switch counts at the next call.
    return [&defaults = defaults_] { return Log::verbose(defaults); };
}

} // namespace tazel
