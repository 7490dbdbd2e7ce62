#pragma once

#include "TazelKit/Zub/FieldSnapshot.h"

#include <QString>
#include <QUuid>

#include <cstdint>
#include <optional>

namespace tazel {

// The instruction panel's state for one opened panel: the field it works on, what the panel
// shows, and a revision that makes replies to superseded requests harmless. A call in a state
// that does not allow it changes nothing.
class InstructionSession {
public:
    // What the panel shows; `preview` and `answer` carry the reply's text.
    class State {
    public:
        enum class Kind { input, loading, preview, answer, applying, dismissed };

        static State input() { return State(Kind::input); }
        static State loading() { return State(Kind::loading); }
        static State preview(QString text) { return State(Kind::preview, std::move(text)); }
        static State answer(QString text) { return State(Kind::answer, std::move(text)); }
        static State applying() { return State(Kind::applying); }
        static State dismissed() { return State(Kind::dismissed); }

        Kind kind() const { return kind_; }
        // The proposed replacement of a preview or the text of an answer; empty otherwise.
        const QString& text() const { return text_; }

        friend bool operator==(const State&, const State&) = default;

    private:
        explicit State(Kind kind, QString text = QString()) : kind_(kind), text_(std::move(text)) {}

        Kind kind_;
        QString text_;
    };

    // The session and revision one request was started for.
    struct Request {
        QUuid session;
        std::uint64_t revision = 0;

        friend bool operator==(const Request&, const Request&) = default;
    };

    explicit InstructionSession(FieldSnapshot target);

    const FieldSnapshot& target() const { return target_; }
    const State& state() const { return state_; }
    const QString& instruction() const { return instruction_; }
    bool hasInteracted() const { return hasInteracted_; }
    const QUuid& id() const { return id_; }
    std::uint64_t revision() const { return revision_; }

    // The user typed: back to input with the new instruction; a running request becomes stale.
    void edit(const QString& text);
    // Starts a request from input, a preview or an answer; none while loading, applying or closed.
    std::optional<Request> begin();
    // The reply of the current request: an answer or a preview of an edit.
    void receive(const QString& text, bool isAnswer, const Request& request);
    // The current request failed: back to input.
    void fail(const Request& request);
    // The text to write for an accepted preview, while the field still matches its capture.
    std::optional<QString> accept(const FieldSnapshot& current);
    // Closes the session for good.
    void dismiss();

private:
    bool isCurrent(const Request& request) const;

    FieldSnapshot target_;
    State state_ = State::input();
    QString instruction_;
    bool hasInteracted_ = false;
    QUuid id_;
    std::uint64_t revision_ = 0;
};

} // namespace tazel
