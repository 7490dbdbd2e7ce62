#pragma once

#include "TazelKit/Engine/Fix/FixEngine.h"
#include "TazelKit/Engine/Spelling/SpellCheckPass.h"

#include <functional>
#include <memory>

namespace tazel {

class BetaAccessStore;
class BetaUsageStore;
class CldLanguageRecognizer;
class NuspellChecker;
class UsageTracker;
class UserDefaults;
struct PlatformServices;

// The services the whole program shares, each known elsewhere as "the shared one": the spell
// checker and language recognizer, the usage tracker on the user's own key, the managed
// service's access store and its allowance store, and the verbose-logging switch. One object
// builds them over the desktop's bundle in that order and destroys them in reverse; the
// composition root holds it for the program's life, and each test builds a fresh one. Nothing
// here is reachable through a static: whoever needs a service is handed it by reference.
// Main thread only (the stores are main-thread objects; the access store is an actor).
class SharedServices {
public:
    // Everything in `platform` outlives this object.
    explicit SharedServices(const PlatformServices& platform);
    ~SharedServices();
    SharedServices(const SharedServices&) = delete;
    SharedServices& operator=(const SharedServices&) = delete;

    NuspellChecker& spellChecker() const { return *spellChecker_; }
    // The spelling pass over the program's checker and recognizer, with the system's languages.
    SpellCheckPass::Services spelling() const;
    // The local corrections of the fix engine, through `spelling()`.
    FixEngine::Spelling fixSpelling() const;
    UsageTracker& usageTracker() const { return *usage_; }
    const std::shared_ptr<BetaAccessStore>& betaAccess() const { return betaAccess_; }
    BetaUsageStore& betaUsage() const { return *betaUsage_; }
    // Whether the user's text may enter the log, asked at each message.
    std::function<bool()> verboseLogging() const;

private:
    UserDefaults& defaults_;
    std::unique_ptr<NuspellChecker> spellChecker_;
    std::unique_ptr<const CldLanguageRecognizer> recognizer_;
    std::unique_ptr<UsageTracker> usage_;
    std::shared_ptr<BetaAccessStore> betaAccess_;
    std::unique_ptr<BetaUsageStore> betaUsage_;
};

} // namespace tazel
