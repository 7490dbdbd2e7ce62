#pragma once

#include "TazelKit/Engine/Fix/RewriteInstruction.h"
#include "TazelKit/Engine/Fix/WritingMode.h"

#include <QString>

#include <functional>
#include <optional>

namespace tazel {

// What travels with every fix request besides the text: what kind of request it is, what the
// prompt needs, and two optional streaming callbacks. An immutable value, copied freely between
// threads; the callbacks may be called on any thread.
class FixContext {
public:
    using FirstByteCallback = std::function<void()>;
    using DeltaCallback = std::function<void(const QString&)>;

    FixContext(QString appBundleID, QString localeIdentifier, bool mayBeUnfinished, bool allowsInlineActions,
               bool isQuestion, std::optional<RewriteInstruction> rewrite,
               std::optional<QString> customInstructions, std::optional<WritingMode> writingMode,
               FirstByteCallback onFirstByte, DeltaCallback onDelta)
        : writingMode_(writingMode)
        , appBundleID_(std::move(appBundleID))
        , localeIdentifier_(std::move(localeIdentifier))
        , mayBeUnfinished_(mayBeUnfinished)
        , allowsInlineActions_(allowsInlineActions)
        , isQuestion_(isQuestion)
        , rewrite_(std::move(rewrite))
        , customInstructions_(std::move(customInstructions))
        , onFirstByte_(std::move(onFirstByte))
        , onDelta_(std::move(onDelta)) {}

    const std::optional<WritingMode>& writingMode() const { return writingMode_; }
    const QString& appBundleID() const { return appBundleID_; }
    bool mayBeUnfinished() const { return mayBeUnfinished_; }
    bool allowsInlineActions() const { return allowsInlineActions_; }
    bool isQuestion() const { return isQuestion_; }
    const std::optional<RewriteInstruction>& rewrite() const { return rewrite_; }
    const std::optional<QString>& customInstructions() const { return customInstructions_; }
    // Called when the first bytes of the answer arrive; may be empty.
    const FirstByteCallback& onFirstByte() const { return onFirstByte_; }
    // Called with answer text while it streams in; may be empty.
    const DeltaCallback& onDelta() const { return onDelta_; }

    // The user's locale identifier, whole ("en_US", "de", "sr_Latn_RS"): the user message and the
    // request key carry it, and date answers are written in its locale.
    const QString& localeIdentifier() const { return localeIdentifier_; }

private:
    std::optional<WritingMode> writingMode_;
    QString appBundleID_;
    QString localeIdentifier_;
    bool mayBeUnfinished_;
    bool allowsInlineActions_;
    bool isQuestion_;
    std::optional<RewriteInstruction> rewrite_;
    std::optional<QString> customInstructions_;
    FirstByteCallback onFirstByte_;
    DeltaCallback onDelta_;
};

} // namespace tazel
