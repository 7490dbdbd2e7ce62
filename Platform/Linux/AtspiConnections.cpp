#include "Platform/Linux/AtspiConnections.h"

#include <atspi/atspi.h>

#include <QtGlobal>

#include <atomic>
#include <dlfcn.h>

namespace tazel::AtspiConnections {

namespace {

std::atomic<GMainContext*> target{nullptr};
std::atomic<bool> reached{false};

using SetUp = void (*)(DBusConnection*, GMainContext*);

// libatspi's own implementation: the next definition after this program's.
SetUp libatspiSetUp() {
    static const auto original =
        reinterpret_cast<SetUp>(dlsym(RTLD_NEXT, "atspi_dbus_connection_setup_with_g_main"));
    if (original == nullptr) {
        qFatal("AT-SPI: libatspi's connection set-up cannot be found");
    }
    return original;
}

} // namespace

void attachTo(GMainContext* context) {
    reached = false;
    target = context;
}

bool hookReached() {
    return reached;
}

} // namespace tazel::AtspiConnections

// libatspi calls this for the accessibility bus (at `atspi_init`, with the default context), for
// `atspi_set_main_context`, and for every direct connection to an application it opens (again with
// the default context). All of that happens on the AT-SPI thread, which alone uses libatspi.
void atspi_dbus_connection_setup_with_g_main(DBusConnection* connection, GMainContext* context) {
    using namespace tazel::AtspiConnections;
    GMainContext* owner = target.load();
    reached = true;
    libatspiSetUp()(connection, owner != nullptr ? owner : context);
}
