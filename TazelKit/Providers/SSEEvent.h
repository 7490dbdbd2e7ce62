#pragma once

#include <QString>

#include <optional>

namespace tazel {

// One server-sent event: the name of its last "event" field (none when it had no such field; an
// empty value gives the empty name) and its "data" values joined by line feeds.
struct SSEEvent {
    std::optional<QString> event;
    QString data;

    friend bool operator==(const SSEEvent&, const SSEEvent&) = default;
};

} // namespace tazel
