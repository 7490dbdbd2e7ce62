#pragma once

using GMainContext = struct _GMainContext;

namespace tazel {

// Where libatspi's D-Bus connections are served. libatspi attaches the accessibility bus, and each
// direct connection it opens to an application, to GLib's global default context, whatever
// `atspi_set_main_context` was told: the context that Qt's main thread runs. The main thread would
// then read, and dispatch into libatspi, replies that the AT-SPI thread waits for. This process
// takes over libatspi's own hook for attaching a connection (it is an exported function, which
// libatspi calls through the dynamic linker), so that every connection is attached to the context
// named here instead.
namespace AtspiConnections {

// From now on every connection libatspi sets up is attached to `context` (the AT-SPI thread's),
// and connections already set up follow when libatspi sets them up again; nothing gives libatspi
// its own choice back.
void attachTo(GMainContext* context);

// Whether libatspi's attachments have reached the hook since the last `attachTo` (they do at once
// when libatspi connects to the bus); false means they bypass it and go to the default context.
bool hookReached();

} // namespace AtspiConnections

} // namespace tazel
