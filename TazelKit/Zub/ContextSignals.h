#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace tazel {

// A field's surroundings, sent with every request to the decision service. In JSON an absent
// member is left out (never null); reading accepts any subset of the keys and ignores unknown ones.
struct ContextSignals {
    // The front application's name and identifier.
    std::optional<QString> app;
    std::optional<QString> bundleID;
    // The title of the field's window.
    std::optional<QString> window;
    // The field's "AXPlaceholderValue", "AXRole" and "AXSubrole".
    std::optional<QString> placeholder;
    std::optional<QString> role;
    std::optional<QString> subrole;
    // Never filled by the capture of a field.
    std::optional<QString> recipient;

    QJsonObject toJson() const;
    // Compact JSON with sorted keys: also the key of the memory of each field's writing context.
    QByteArray encode() const;
    // None when the value is no object or a known member is neither a string nor null.
    static std::optional<ContextSignals> fromJson(const QJsonValue& value);
    static std::optional<ContextSignals> decode(const QByteArray& document);

    friend bool operator==(const ContextSignals&, const ContextSignals&) = default;
};

} // namespace tazel
