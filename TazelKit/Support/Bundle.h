#pragma once

#include <QString>

// The program's own identity and version information, fixed when it is built.
namespace tazel::Bundle {

// The program's identifier: the ID of its installed desktop entry and its name on the session bus.
inline constexpr const char* identifier = "com.hethan.vossel";

// The marketing version (the project version in CMake), or "dev" when the build has none.
QString shortVersion();
// The build number (the TAZEL_BUILD_NUMBER cache entry), or "0" when the build has none.
QString buildNumber();

} // namespace tazel::Bundle
