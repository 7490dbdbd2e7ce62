#pragma once

#include <QString>

// The program's own version information, fixed when it is built.
namespace tazel::Bundle {

// The marketing version (the project version in CMake), or "dev" when the build has none.
QString shortVersion();
// The build number (the TAZEL_BUILD_NUMBER cache entry), or "0" when the build has none.
QString buildNumber();

} // namespace tazel::Bundle
