#pragma once

#include "TazelKit/Engine/Fix/RewriteInstruction.h"
#include "TazelKit/Engine/Fix/WritingMode.h"

#include <QString>

#include <functional>
#include <optional>

namespace tazel {

// What travels with every fix request besides the text: what kind of request it is, what the
// prompt needs, and two optional streaming callbacks. A value, copied freely between threads and
// built with designated initialisers (members left out take their defaults, which every member
// declares so that leaving one out is no mistake):
//
//     const FixContext context{.appBundleID = app, .localeIdentifier = locale, .isQuestion = true};
//
// The callbacks may be called on any thread.
struct FixContext {
    using FirstByteCallback = std::function<void()>;
    using DeltaCallback = std::function<void(const QString&)>;

    QString appBundleID{};
    // The user's locale identifier, whole ("en_US", "de", "sr_Latn_RS"): the user message and the
    // request key carry it, and date answers are written in its locale.
    QString localeIdentifier{};
    bool mayBeUnfinished = false;
    bool allowsInlineActions = false;
    bool isQuestion = false;
    std::optional<RewriteInstruction> rewrite{};
    std::optional<QString> customInstructions{};
    std::optional<WritingMode> writingMode{};
    // Called when the first bytes of the answer arrive; may be empty.
    FirstByteCallback onFirstByte{};
    // Called with answer text while it streams in; may be empty.
    DeltaCallback onDelta{};
};

} // namespace tazel
