#pragma once

#include "TazelKit/Providers/ProviderChoice.h"

#include <QString>

namespace tazel {

// What the HUD says after a fix that only the local spelling pass made: with the local tools as
// the connection that is all they do, so it says what was done; with any other connection the
// model could not be reached, so it also says what is missing.
struct SpellingOnlyMessage {
    QString text;
    QString symbol;
    double seconds = 0;

    static SpellingOnlyMessage forChoice(ProviderChoice choice);
};

} // namespace tazel
