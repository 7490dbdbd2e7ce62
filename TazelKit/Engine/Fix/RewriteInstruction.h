#pragma once

#include <QHashFunctions>
#include <QString>

#include <cstddef>
#include <functional>

namespace tazel {

// The kind of rewrite an inline action asks of an AI connection. Only `translate` carries a
// payload: the target language in the user's own words (no list of languages is consulted).
class RewriteInstruction {
public:
    enum class Kind { message, technical, shorter, clearer, enhancePrompt, translate };

    static RewriteInstruction message() { return RewriteInstruction(Kind::message); }
    static RewriteInstruction technical() { return RewriteInstruction(Kind::technical); }
    static RewriteInstruction shorter() { return RewriteInstruction(Kind::shorter); }
    static RewriteInstruction clearer() { return RewriteInstruction(Kind::clearer); }
    static RewriteInstruction enhancePrompt() { return RewriteInstruction(Kind::enhancePrompt); }
    static RewriteInstruction translate(QString language) {
        RewriteInstruction instruction(Kind::translate);
        instruction.language_ = std::move(language);
        return instruction;
    }

    Kind kind() const { return kind_; }
    // The target language of `translate`; empty for every other kind.
    const QString& language() const { return language_; }

    friend bool operator==(const RewriteInstruction&, const RewriteInstruction&) = default;

private:
    explicit RewriteInstruction(Kind kind) : kind_(kind) {}

    Kind kind_;
    QString language_;
};

} // namespace tazel

template <>
struct std::hash<tazel::RewriteInstruction> {
    std::size_t operator()(const tazel::RewriteInstruction& instruction) const noexcept {
        return qHash(instruction.language(), static_cast<std::size_t>(instruction.kind()));
    }
};
