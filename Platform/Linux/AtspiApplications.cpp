#include "Platform/Linux/AtspiApplications.h"

#include <atspi/atspi.h>

#include <QtGlobal>

#include <algorithm>
#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <sys/time.h>
#include <vector>

namespace tazel::AtspiApplications {

namespace {

std::mutex mutex;
std::vector<AtspiApplication*> records; // the records that exist

using Make = AtspiApplication* (*)(const char*);

constexpr const char* registryName = "org.a11y.atspi.Registry";

// libatspi's own constructor: the next definition after this program's.
Make libatspiMake() {
    static const auto original = reinterpret_cast<Make>(dlsym(RTLD_NEXT, "_atspi_application_new"));
    if (original == nullptr) {
        qFatal("AT-SPI: libatspi's application records cannot be found");
    }
    return original;
}

// A record leaves when it is finalized, not when it is disposed: libatspi disposes the records of
// the applications it knew when it disconnects, and keeps them.
GQuark followedQuark() {
    static const GQuark quark = g_quark_from_static_string("tazel-followed-record");
    return quark;
}

void forget(gpointer gone) {
    const std::lock_guard lock(mutex);
    std::erase(records, static_cast<AtspiApplication*>(gone));
}

void disposeObject(gpointer /*path*/, gpointer object, gpointer /*data*/) {
    g_object_run_dispose(G_OBJECT(object));
}

// The record as `get_application` leaves a new one, on `bus`. The objects of the old record are
// disposed rather than kept: they would now name objects of whichever application has the bus name.
void rebind(AtspiApplication* record, DBusConnection* bus) {
    if (record->hash != nullptr) {
        g_hash_table_foreach(record->hash, &disposeObject, nullptr);
        g_hash_table_unref(record->hash);
    }
    record->hash = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_object_unref);
    if (AtspiAccessible* root = record->root) {
        record->root = nullptr;
        g_object_run_dispose(G_OBJECT(root));
        g_object_unref(root);
    }
    if (record->bus != bus) {
        if (record->bus != nullptr) {
            // Its own (private) connection to the old application, or the old bus, closed already.
            if (dbus_connection_get_is_connected(record->bus)) {
                dbus_connection_close(record->bus);
            }
            dbus_connection_unref(record->bus);
        }
        record->bus = dbus_connection_ref(bus);
    }
    record->cache = ATSPI_CACHE_UNDEFINED;
    g_clear_pointer(&record->toolkit_name, g_free);
    g_clear_pointer(&record->toolkit_version, g_free);
    g_clear_pointer(&record->atspi_version, g_free);
    gettimeofday(&record->time_added, nullptr);
}

} // namespace

int rebindTo(DBusConnection* bus) {
    std::vector<AtspiApplication*> current;
    {
        const std::lock_guard lock(mutex);
        current = records;
    }
    for (AtspiApplication* record : current) {
        rebind(record, bus);
        if (std::strcmp(record->bus_name, registryName) == 0) {
            // libatspi lists the registry's record a second time, under the registry's bus name,
            // whenever it builds the desktop anew (as it will on this bus), without a reference
            // for that entry; should the name be the one it had on the old bus, the entry it
            // replaces takes one reference from the record. This one stands for it.
            g_object_ref(record);
        }
    }
    return static_cast<int>(current.size());
}

} // namespace tazel::AtspiApplications

// libatspi makes every application record here (`get_application`, for a bus name it meets for
// the first time), on the AT-SPI thread.
AtspiApplication* _atspi_application_new(const gchar* bus_name) {
    using namespace tazel::AtspiApplications;
    AtspiApplication* const record = libatspiMake()(bus_name);
    if (record != nullptr) {
        g_object_set_qdata_full(G_OBJECT(record), followedQuark(), record, &forget);
        const std::lock_guard lock(mutex);
        records.push_back(record);
    }
    return record;
}
