#pragma once

#include "App/Shell/UpdateFramework.h"

namespace tazel::test {

// An update framework driven by the test: its settings are fields, its user checks are counted,
// and the test plays its delegate callbacks.
class SimulatedUpdateFramework final : public UpdateFramework {
public:
    bool automaticChecks = true;
    bool automaticDownloads = true;
    int userChecks = 0;

    bool automaticallyChecksForUpdates() const override { return automaticChecks; }
    bool automaticallyDownloadsUpdates() const override { return automaticDownloads; }
    void checkForUpdates() override { ++userChecks; }
};

} // namespace tazel::test
