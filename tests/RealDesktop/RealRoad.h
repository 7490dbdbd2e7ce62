#pragma once

#include "tests/Common/AnthropicStream.h"
#include "tests/RealDesktop/ProgramRoad.h"

namespace tazel::test {

// The whole program on the real desktop with its AI connection on the user's own key, answered by
// the loopback server, which answers `fixed` until told otherwise.
class RealRoadTest : public ProgramRoadTest {
protected:
    using Step = LoopbackHttpServer::Step;

    static inline const QString typed = QStringLiteral("Teh quick brwon fox jumsp.");
    static inline const QString fixed = QStringLiteral("The quick brown fox jumps.");

    void SetUp() override;

    // Waits until the fix under way has ended.
    bool fixEnded();
};

} // namespace tazel::test
