/*
 * Chooses the notice by connection: the local tools get a plain success for 1.0 second, any other
 * choice a longer warning for 2.2.
 */
#include "TazelKit/Providers/SpellingOnlyMessage.h"

namespace tazel {

SpellingOnlyMessage SpellingOnlyMessage::forChoice(ProviderChoice choice) {
    if (choice == ProviderChoice::local) {
        return {QStringLiteral("Fixed spelling"), QStringLiteral("checkmark.circle.fill"), 1.0};
    }
    return {QStringLiteral("Fixed spelling. Grammar check unavailable offline."),
            QStringLiteral("wifi.slash"), 2.2};
}

} // namespace tazel
