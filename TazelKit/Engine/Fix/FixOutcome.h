#pragma once

#include <QString>

namespace tazel {

// What one fix request came to. `changed` and `spellingOnly` carry the text that replaces the
// whole text passed in; `spellingOnly` means the local spelling pass made the change, either
// because the connection was out of reach or because the local tools are the connection.
class FixOutcome {
public:
    enum class Kind { changed, spellingOnly, unchanged, refused };

    static FixOutcome changed(QString text) { return FixOutcome(Kind::changed, std::move(text)); }
    static FixOutcome spellingOnly(QString text) { return FixOutcome(Kind::spellingOnly, std::move(text)); }
    static FixOutcome unchanged() { return FixOutcome(Kind::unchanged, {}); }
    static FixOutcome refused() { return FixOutcome(Kind::refused, {}); }

    Kind kind() const { return kind_; }
    // The new text of `changed` and `spellingOnly`; empty for the other two.
    const QString& text() const { return text_; }

    friend bool operator==(const FixOutcome&, const FixOutcome&) = default;

private:
    FixOutcome(Kind kind, QString text) : kind_(kind), text_(std::move(text)) {}

    Kind kind_;
    QString text_;
};

} // namespace tazel
