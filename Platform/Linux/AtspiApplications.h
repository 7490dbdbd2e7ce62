#pragma once

using DBusConnection = struct DBusConnection;

namespace tazel {

// libatspi's records of the applications it has met, across a new connection to the accessibility
// bus. libatspi keeps one record per bus name for the life of the process, and `atspi_exit` does
// not forget them: after the bus restarts, the records of the old bus would answer for the new
// bus's applications, to which the new bus hands out the same bus names again (":1.5" is another
// application there), and the registry's record, left without a connection, would list no
// application at all. This process follows every record libatspi makes (it takes over libatspi's
// exported constructor of a record, which libatspi calls through the dynamic linker), so that after
// a reconnect each one is set up afresh on the new bus.
// AT-SPI thread only: it is the one thread that uses libatspi.
namespace AtspiApplications {

// Sets every record made so far up on `bus`, the accessibility bus just connected to, as libatspi
// sets up a record of an application it had never met: the objects made from the old record are
// disposed (calls on them answer that the application is gone), its direct connection to the old
// application is closed, and what it cached of that application is dropped. Call right after
// `atspi_init` connected anew, before anything asks libatspi about an application. Answers how
// many records were set up.
int rebindTo(DBusConnection* bus);

} // namespace AtspiApplications

} // namespace tazel
