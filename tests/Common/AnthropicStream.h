#pragma once

#include <QByteArray>

namespace tazel::test {

// One server-sent event of the Anthropic Messages API.
inline QByteArray anthropicEvent(const QByteArray& name, const QByteArray& json) {
    return "event: " + name + "\ndata: " + json + "\n\n";
}

// A whole streamed answer of the Anthropic Messages API with one text (JSON-escaped already).
inline QByteArray anthropicAnswer(const QByteArray& text) {
    return anthropicEvent("message_start", R"({"type":"message_start","message":{"model":"claude-haiku-5-5",)"
                                           R"("usage":{"input_tokens":11}}})") +
           anthropicEvent(
               "content_block_start",
               R"({"type":"content_block_start","index":0,"content_block":{"type":"text","text":""}})") +
           anthropicEvent("content_block_delta",
                          R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":")" +
                              text + R"("}})") +
           anthropicEvent("message_delta", R"({"type":"message_delta","delta":{"stop_reason":"end_turn"},)"
                                           R"("usage":{"output_tokens":7}})") +
           anthropicEvent("message_stop", R"({"type":"message_stop"})");
}

} // namespace tazel::test
