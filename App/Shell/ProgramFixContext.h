#pragma once

#include "TazelKit/Engine/Fix/FixContext.h"

#include <QString>

namespace tazel {

class SettingsStore;

// The context of a fix that the program asks for on its own behalf (the Services entry, the
// onboarding's try) rather than for a captured field: no writing mode, the user's locale, a
// finished text, inline actions allowed, the user's custom instructions sanitised.
namespace ProgramFixContext {

FixContext make(const QString& requestBundleID, const SettingsStore& settings);

} // namespace ProgramFixContext

} // namespace tazel
