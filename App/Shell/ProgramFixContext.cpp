#include "App/Shell/ProgramFixContext.h"

#include "TazelKit/Engine/Fix/Prompt.h"
#include "TazelKit/Settings/SettingsStore.h"

#include <QLocale>

namespace tazel::ProgramFixContext {

FixContext make(const QString& requestBundleID, const SettingsStore& settings) {
    // The user's locale identifier, whole ("en_US", "sr_Latn_RS").
    const QString locale = QLocale::system().bcp47Name().replace(u'-', u'_');
    return FixContext{
        .appBundleID = requestBundleID,
        .localeIdentifier = locale,
        .allowsInlineActions = true,
        .customInstructions = Prompt::sanitizedInstructions(settings.customInstructions.value()),
    };
}

} // namespace tazel::ProgramFixContext
