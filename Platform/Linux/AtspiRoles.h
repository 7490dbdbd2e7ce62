#pragma once

#include <QString>

#include <optional>

namespace tazel::AtspiRoles {

// What the Accessibility interface calls an AT-SPI role ("AXTextField", "AXTextArea", ...), and
// the subrole that marks a password field.
struct Mapping {
    QString role;
    std::optional<QString> subrole;
};

// `atspiRole` is an AtspiRole value; `multiLine` whether the element has the multi-line state
// (it tells a text area from a text field where the toolkit uses one role for both).
Mapping map(int atspiRole, bool multiLine);

} // namespace tazel::AtspiRoles
