#pragma once

#include "TazelKit/Zub/EditLevel.h"

#include <QString>

#include <optional>

namespace tazel {

// What is known about a focused field and its application before its text is read: the facts the
// field rules (`FieldEligibility`) test.
struct FieldMetadata {
    FieldMetadata(QString bundleID, std::optional<QString> role, std::optional<QString> subrole)
        : bundleID(std::move(bundleID))
        , role(std::move(role))
        , subrole(std::move(subrole)) {}

    // The application's identifier; empty when it has none.
    QString bundleID;
    // The field's "AXRole" and "AXSubrole".
    std::optional<QString> role;
    std::optional<QString> subrole;
    // The user's text-access policy for the application is disabled.
    bool userDisabled = false;
    // A search or address field (`isSearchOrAddress` of its placeholder and identifier).
    bool isSearchOrAddress = false;
    // Both "AXSelectedText" and "AXSelectedTextRange" can be set.
    bool isEditable = true;
    // An input method is composing text in it (a marked range longer than 0).
    bool isComposing = false;
    // Its selected range is longer than 0.
    bool hasSelection = false;
    // The program can write it without the user's selection.
    bool supportsAutomaticWrite = true;
    // The highest automatic edit allowed in the application (rewrite for instructions).
    EditLevel appCeiling = EditLevel::rewrite;

    // Whether a field is a search or address field: its subrole is "AXSearchField", or "search",
    // "address bar", "urlbar" or "omnibox" occurs in "<placeholder> <identifier>" lower-cased
    // (an absent attribute reads as empty).
    static bool looksLikeSearchOrAddress(const std::optional<QString>& subrole,
                                         const std::optional<QString>& placeholder,
                                         const std::optional<QString>& identifier);
};

} // namespace tazel
