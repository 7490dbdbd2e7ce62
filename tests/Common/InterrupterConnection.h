#pragma once

#include "TazelKit/Focus/TypingGuard.h"
#include "TazelKit/TextAccess/AXTextProvider.h"

namespace tazel::test {

// Points the typing guard's default action at the provider's interruption, as the program does
// at start-up, for as long as it lives.
struct InterrupterConnection {
    InterrupterConnection() { TypingGuard::setActiveWriteInterrupter(&AXTextProvider::interruptActiveWrite); }
    ~InterrupterConnection() { TypingGuard::setActiveWriteInterrupter({}); }
    InterrupterConnection(const InterrupterConnection&) = delete;
    InterrupterConnection& operator=(const InterrupterConnection&) = delete;
};

} // namespace tazel::test
