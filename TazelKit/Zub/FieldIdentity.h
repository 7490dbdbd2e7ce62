#pragma once

#include <QUuid>

#include <cstdint>

namespace tazel {

// Which field a snapshot describes: the application's process, an identifier made anew for each
// capture (two captures of one field differ) and the revision of the field's context.
struct FieldIdentity {
    std::int32_t processID = 0;
    QUuid elementID;
    std::uint64_t contextRevision = 0;

    friend bool operator==(const FieldIdentity&, const FieldIdentity&) = default;
};

} // namespace tazel
