#pragma once

#include "Platform/RunningApplication.h"
#include "TazelKit/Support/Async/Task.h"
#include "TazelKit/TextAccess/AXTextProvider.h"
#include "TazelKit/TextAccess/AccessibilityCall.h"
#include "TazelKit/TextAccess/ActiveWrite.h"
#include "TazelKit/TextAccess/WriteEngine.h"
#include "TazelKit/TextAccess/WriteOptions.h"

#include <memory>
#include <optional>

namespace tazel {

// One call of the write engine: its request, the values fixed once its start checks have passed,
// and the tests built over them. Lives as long as the call; its tasks run on the main thread and
// make their Accessibility calls off it (`ax`).
struct WriteCall : WriteRequest {
    AXTextProvider& provider;
    WriteEngine& engine;
    WriteOptions options{};

    AppRef app{};
    qsizetype newLength = 0;
    std::shared_ptr<ActiveWrite> registration{};
    QString tail{};
    std::optional<qsizetype> expectedTotalLength{};
    // Names the application in the log ("?" without an identifier).
    QString bundle{};
    // Names the application in the learnt lists; none without an identifier, so that applications
    // without one are never demoted together under one shared name.
    std::optional<QString> learntName{};
    bool selectedTextWriteFailed = false;
    // The selection was looked after once the user's input stopped the write.
    bool recoveredAfterInput = false;

    // Runs Accessibility work of the call off the main thread where the backend allows it.
    template <class Work>
    auto ax(Work work) const {
        return accessibilityCall(provider.platform().accessibility, std::move(work));
    }

    // Whether a key of the user's arrived since the write began (this call's or the operation's
    // around it).
    bool interruptedByInput() const;
    // The main thread's part of `canContinue`: the caller's test, cancellation, the user's input.
    bool mayContinue() const;
    // Whether the write may go on: `mayContinue`, and with a caller's test the element still has the
    // focus. Once the user's input has stopped the write, first leaves no selection of the write's
    // own behind (once; a caret is left where the user's typing put it).
    Task<bool> canContinue();
    bool ownsSelection(TextRange selection) const;
    // Puts the caret at `caret` when the write may go on and the current selection is its own.
    Task<void> restoreLandedCaret();
    // Whether the field shows the new text followed by the tail in place (the paste's test).
    Task<bool> landed();
    // Whether the range reads the old text, and whether the written stretch reads the new one; a
    // read the application does not answer throws notResponding.
    Task<bool> rangeReadsExpecting();
    Task<bool> writtenReadsNew();
    Task<void> recover();
    // Whether the write may go on (`canContinue`) and the range still reads the old text.
    Task<bool> goesOnOverTheOldText();
    // After a way of writing has failed: recovers the caret while the write may go on, and answers
    // whether it still may and the range still reads the old text (the application ignored that way).
    Task<bool> recoverAfterFailedWay();
    void learnSelectedTextWriteIgnored() const;
    // Reads the written stretch back for up to `timeout` seconds. After the user's input the length
    // of the whole field is not asked for: the user's own typing changes it.
    Task<bool> verify(double timeout);

private:
    Task<void> recoverAfterInput();
};

} // namespace tazel
