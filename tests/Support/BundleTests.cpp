/*
 * Compares the version and build number reported at run time with the build's own macros, and
 * requires both to be non-empty.
 */
#include "TazelKit/Support/Bundle.h"

#include "BuildInfo.h"

#include <gtest/gtest.h>

namespace tazel {
namespace {

TEST(BundleTest, VersionAndBuildComeFromTheBuild) {
    EXPECT_EQ(Bundle::shortVersion(), QStringLiteral(TAZEL_SHORT_VERSION));
    EXPECT_EQ(Bundle::buildNumber(), QStringLiteral(TAZEL_BUILD_NUMBER));
    EXPECT_FALSE(Bundle::shortVersion().isEmpty());
    EXPECT_FALSE(Bundle::buildNumber().isEmpty());
}

} // namespace
} // namespace tazel
