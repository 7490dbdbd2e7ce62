/*
 * Composes the program on the user's own key before a test and waits for its fixes to end.
 */
#include "tests/RealDesktop/RealRoad.h"

#include "App/Shell/StatusItemController.h"

namespace tazel::test {

void RealRoadTest::SetUp() {
    ProgramRoadTest::SetUp();
    // A skip in the base method returns only from that method, so the null desktop is checked
    // again here.
    if (desktop == nullptr) {
        return;
    }
    compose(Switches{});
    anthropicAnswers(fixed);
}

bool RealRoadTest::fixEnded() {
    return pumpUntil([&] { return !program->statusItem().busy(); });
}

} // namespace tazel::test
