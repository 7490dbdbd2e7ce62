#pragma once

#include <QString>

namespace tazel {

class UserDefaults;

// The two rollout switches that choose between the decision-service experience and the classic
// fix. Nothing in the program's own interface writes them; the shell registers both as true.
// Every read goes to the defaults, so a value written while the program runs is seen at once.
namespace ZubExperience {

inline const QString enabledKey = QStringLiteral("enableZubExperience");
inline const QString panelKey = QStringLiteral("enableInstructionPanel");

// The Boolean under "enableZubExperience" (absent reads false).
bool isEnabled(const UserDefaults& defaults);
// `isEnabled`, or else the Boolean under "enableInstructionPanel".
bool panelEnabled(const UserDefaults& defaults);

} // namespace ZubExperience

} // namespace tazel
