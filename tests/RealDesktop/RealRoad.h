#pragma once

#include "App/Shell/AppDelegate.h"
#include "Platform/Linux/LinuxGlobalShortcuts.h"
#include "tests/Common/AnthropicStream.h"
#include "tests/Common/LoopbackHttpServer.h"
#include "tests/Common/RecordingStatusItemHost.h"
#include "tests/Common/TemporaryDefaults.h"
#include "tests/RealDesktop/RealDesktop.h"

#include <memory>
#include <vector>

namespace tazel::test {

// The whole program on the real desktop: the session's accessibility, keyboard, clipboard and
// workspace, its AI connection on the user's own key answered by a loopback server, which answers
// `fixed` until told otherwise.
class RealRoadTest : public RealDesktopTest {
protected:
    using Step = LoopbackHttpServer::Step;

    static constexpr quint32 controlR = 0xffe4;
    static constexpr quint32 shiftL = 0xffe1;

    static inline const QString typed = QStringLiteral("Teh quick brwon fox jumsp.");
    static inline const QString fixed = QStringLiteral("The quick brown fox jumps.");

    void SetUp() override;
    void TearDown() override;

    void answerWith(std::vector<Step> steps);
    // Waits until the fix under way has ended.
    bool fixEnded();
    // The gesture (with Shift: the undo), typed through XTest.
    void doubleTap(bool shift = false);

    LoopbackHttpServer server;
    TemporaryDefaults defaults;
    RecordingStatusItemHost statusItemHost;
    std::unique_ptr<LinuxGlobalShortcuts> shortcuts;
    std::unique_ptr<AppDelegate> program;
};

} // namespace tazel::test
