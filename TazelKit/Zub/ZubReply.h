#pragma once

#include "TazelKit/Zub/ZubAnswer.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <map>
#include <optional>

namespace tazel {

// The replies of the decision service's decision and automatic-edit calls. Decoding throws
// `ZubDecodingError` for a body that is no JSON object or lacks a required member, or whose
// members are of the wrong type; the version is checked by the caller.
namespace ZubReply {

// "v2/decision" and "v2/suggestions": {"version": n, "answers": {name: answer, ...}}.
struct Answers {
    std::int64_t version = 0;
    std::map<QString, ZubAnswer> answers;

    static Answers decode(const QByteArray& body);
    QByteArray encode() const;
    friend bool operator==(const Answers&, const Answers&) = default;
};

// "v2/automatic-edit": {"version": n, "text": optional string, "voice": optional answer}.
struct Result {
    std::int64_t version = 0;
    std::optional<QString> text;
    std::optional<ZubAnswer> voice;

    static Result decode(const QByteArray& body);
    QByteArray encode() const;
    friend bool operator==(const Result&, const Result&) = default;
};

} // namespace ZubReply

} // namespace tazel
