/*
 * Builds the FixContext of one request from its bundle identifier, the system locale and the
 * custom instructions, which pass through Prompt::sanitizedInstructions. Settings and locale are
 * read on each call; the other arguments are fixed.
 */
#include "App/ProgramFixContext.h"

#include "TazelKit/Engine/Fix/Prompt.h"
#include "TazelKit/Settings/SettingsStore.h"

#include <QLocale>

namespace tazel::ProgramFixContext {

FixContext make(const QString& requestBundleID, const SettingsStore& settings) {
    // The user's locale identifier, whole ("en_US", "sr_Latn_RS").
    const QString locale = QLocale::system().bcp47Name().replace(u'-', u'_');
    return FixContext(requestBundleID, locale, false, true, false, std::nullopt,
                      Prompt::sanitizedInstructions(settings.customInstructions.value()), std::nullopt, {},
                      {});
}

} // namespace tazel::ProgramFixContext
