#pragma once

#include <QtGlobal>

namespace tazel {

// Tells whether an edit prepared for the focused field may still be written. Work that starts
// takes a `token`; typing, a typing pause and a change of field move the session on; before
// writing, the owner asks `permitsWrite` with the token. A plain value owned by its coordinator.
class InlineEditSession {
public:
    struct Token {
        qint64 context = 0;
        qint64 revision = 0;
        friend bool operator==(const Token&, const Token&) = default;
    };

    bool isIdle() const { return isIdle_; }
    Token token() const { return {context_, revision_}; }

    // The token belongs to the current field and presentation (typing since does not matter).
    bool contains(const Token& token) const { return token.context == context_; }
    // Typing has paused and nothing has happened since the token was taken.
    bool permitsWrite(const Token& token) const {
        return isIdle_ && token.context == context_ && token.revision == revision_;
    }

    void noteTyping() {
        ++revision_;
        isIdle_ = false;
    }
    void noteIdle() { isIdle_ = true; }
    void invalidate() {
        ++context_;
        ++revision_;
        isIdle_ = false;
    }

private:
    bool isIdle_ = false;
    qint64 context_ = 0;
    qint64 revision_ = 0;
};

} // namespace tazel
