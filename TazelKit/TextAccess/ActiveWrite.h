#pragma once

#include "Platform/AXAttributeValue.h"
#include "TazelKit/TextAccess/WriteRecovery.h"

namespace tazel {

// One write in progress, as the write engine publishes it for interruption by the user's typing.
class ActiveWrite {
public:
    ActiveWrite(AXElement element, QString expected, QString newText, WriteRecovery recovery)
        : element(std::move(element))
        , expected(std::move(expected))
        , newText(std::move(newText))
        , recovery(recovery) {}

    const AXElement element;
    const QString expected; // the old text of `recovery.range`
    const QString newText;
    const WriteRecovery recovery;
    bool interrupted = false; // set once, by the interruption

    // Reads the field, decides, moves the selection, and answers what it did. Makes Accessibility
    // calls on the calling thread.
    WriteRecovery::Action recover() const;
    // The same once the user's input has stopped the write (WriteRecovery::actionAfterInput).
    WriteRecovery::Action recoverAfterInput() const;
    // Marks the write interrupted (once). The engine notices it at its next step, which it does not
    // take: it looks after the selection there, off the main thread, instead of in the key's
    // callback while a call of the write may still be on its way to the application.
    void interrupt() { interrupted = true; }
};

} // namespace tazel
