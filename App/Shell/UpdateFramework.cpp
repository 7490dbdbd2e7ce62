/*
 * Reads the two update settings compiled into the build, trimmed so that blank ones count as
 * empty.
 */
#include "App/Shell/UpdateFramework.h"

#include "BuildInfo.h"

namespace tazel {

UpdateFramework::Configuration UpdateFramework::Configuration::ofBuild() {
    return {QStringLiteral(TAZEL_UPDATE_FEED_URL).trimmed(),
            QStringLiteral(TAZEL_UPDATE_PUBLIC_KEY).trimmed()};
}

} // namespace tazel
