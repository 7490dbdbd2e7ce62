/*
 * Runs the panel's state machine and ties each reply to the request still wanted. begin hands out
 * the session id with a new revision; receive and fail act just while that pair is current. accept
 * moves a preview to applying, which only dismiss can leave.
 */
#include "TazelKit/Zub/InstructionSession.h"

namespace tazel {

using Kind = InstructionSession::State::Kind;

InstructionSession::InstructionSession(FieldSnapshot target)
    : target_(std::move(target))
    , id_(QUuid::createUuid()) {
}

void InstructionSession::edit(const QString& text) {
    const Kind kind = state_.kind();
    if (kind == Kind::applying || kind == Kind::dismissed) {
        return;
    }
    // Makes a running request stale: if begin gave revision 1, this makes it 2, and the reply
    // carrying 1 is dropped.
    ++revision_;
    instruction_ = text;
    hasInteracted_ = true;
    state_ = State::input();
}

std::optional<InstructionSession::Request> InstructionSession::begin() {
    const Kind kind = state_.kind();
    if (kind != Kind::input && kind != Kind::preview && kind != Kind::answer) {
        return std::nullopt;
    }
    ++revision_;
    hasInteracted_ = true;
    state_ = State::loading();
    return Request{id_, revision_};
}

// The state test also stops a second reply to one request, since the first left loading without
// changing the revision.
bool InstructionSession::isCurrent(const Request& request) const {
    return state_.kind() == Kind::loading && request.session == id_ && request.revision == revision_;
}

void InstructionSession::receive(const QString& text, bool isAnswer, const Request& request) {
    if (isCurrent(request)) {
        state_ = isAnswer ? State::answer(text) : State::preview(text);
    }
}

void InstructionSession::fail(const Request& request) {
    if (isCurrent(request)) {
        state_ = State::input();
    }
}

std::optional<QString> InstructionSession::accept(const FieldSnapshot& current) {
    if (state_.kind() != Kind::preview) {
        return std::nullopt;
    }
    // On a mismatch the preview stays, so accept can be called again with another capture.
    std::optional<QString> replaced = target_.replacingTarget(state_.text(), current);
    if (replaced) {
        state_ = State::applying();
    }
    return replaced;
}

void InstructionSession::dismiss() {
    ++revision_;
    state_ = State::dismissed();
}

} // namespace tazel
