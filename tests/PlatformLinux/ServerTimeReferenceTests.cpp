/*
 * Checks the conversion of X server timestamps, 32-bit milliseconds that wrap around, to seconds
 * on the program's clock.
 */
#include "Platform/Linux/ServerTimeReference.h"

#include <gtest/gtest.h>

namespace tazel {
namespace {

TEST(ServerTimeReference, PlacesEventsBeforeAndAfterItAlsoAcrossTheWrap) {
    struct Row {
        const char* label;
        quint32 reference;
        quint32 event;
        double seconds; // on the program's clock, whose reading was 100 s
    };
    // Differences are taken modulo 2^32 and read as signed: 0x10 - 0xffffff00 is 0x110, or 272 ms
    // after the reference, giving 100.272.
    const Row rows[] = {
        {"the same moment", 5000, 5000, 100.0},
        {"0.25 s before", 5000, 4750, 99.75},
        {"1.5 s after", 5000, 6500, 101.5},
        {"before a wrap that came since", 0x10, 0xffffff10, 99.744},
        {"after the wrap", 0xffffff00, 0x10, 100.272},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_DOUBLE_EQ((ServerTimeReference{row.reference, 100.0}.programTimeOf(row.event)), row.seconds);
    }
}

} // namespace
} // namespace tazel
