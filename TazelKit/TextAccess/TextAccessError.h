#pragma once

#include "Platform/AXError.h"
#include "TazelKit/Support/Error.h"

#include <QString>

#include <optional>

namespace tazel {

// The one error of text access: every way a capture or a write-back can fail, each with the
// message the HUD shows.
class TextAccessError : public Error {
public:
    enum class Case {
        unsupportedElement,
        disabledForApp,
        accessibility,
        notTrusted,
        noFocusedApplication,
        noFocusedElement,
        secureField,
        readOnlyElement,
        emptyText,
        focusChanged,
        textChanged,
        pasteboardTimeout,
        unsupportedTextLayout,
        writeVerificationFailed,
        noClipboardKeys,
        // The application stopped answering during a write and did not answer again in time; the
        // field holds what it held before.
        unanswered,
    };

    explicit TextAccessError(Case errorCase) : case_(errorCase) {}

    static TextAccessError unsupportedElement(std::optional<QString> role);
    static TextAccessError disabledForApp(const QString& name);
    static TextAccessError accessibility(const QString& what);
    // The application (a terminal such as xterm) has no copy and paste keys to post.
    static TextAccessError noClipboardKeys(const QString& name);
    // `accessibility` for an application that did not answer in time: busy or stopped.
    static TextAccessError notResponding();
    // The error for an Accessibility write of `attribute` that failed with `error`: notResponding
    // when the application did not answer, focusChanged when the field is gone, else
    // `accessibility` saying in words what the application did not allow. Never the platform's
    // raw error code, which only the log shows.
    static TextAccessError failedWrite(const QString& attribute, AXError error);

    Case errorCase() const { return case_; }
    // The role of `unsupportedElement`, the text of `accessibility`, or the application's name of
    // `disabledForApp` and `noClipboardKeys`.
    const std::optional<QString>& payload() const { return payload_; }

    QString errorDescription() const override;
    // Whether a failed automatic write of this kind retires automatic writes for the application.
    bool retiresAutomaticWrites() const;
    // The case's name ("noFocusedElement"), used as a short reason in logs.
    QString caseName() const;

    friend bool operator==(const TextAccessError& a, const TextAccessError& b) {
        return a.case_ == b.case_ && a.payload_ == b.payload_;
    }

private:
    TextAccessError(Case errorCase, std::optional<QString> payload)
        : case_(errorCase)
        , payload_(std::move(payload)) {}

    Case case_;
    std::optional<QString> payload_;
};

} // namespace tazel
