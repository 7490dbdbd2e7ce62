#pragma once

#include <QString>

#include <optional>

namespace tazel {

// One entry of the action bar: the owner's key, the pill's title and an optional symbol name.
struct ActionBarItem {
    QString id;
    QString title;
    std::optional<QString> symbolName;

    bool operator==(const ActionBarItem&) const = default;
};

} // namespace tazel
