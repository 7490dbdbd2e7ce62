#include "TazelKit/Overlay/OverlayResources.h"

#include <QtGlobal>

#include <mutex>

// Outside every namespace: the macro declares the generated registration function where it stands.
static void registerOverlayResources() {
    Q_INIT_RESOURCE(overlays);
}

namespace tazel {

void ensureOverlayResources() {
    static std::once_flag once;
    std::call_once(once, registerOverlayResources);
}

} // namespace tazel
