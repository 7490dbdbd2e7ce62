#include "TazelKit/Engine/Fix/ProviderError.h"
#include "TazelKit/Providers/ClaudeStreamAccumulator.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <vector>

namespace tazel {

void PrintTo(const ClaudeStreamAccumulator::Result& r, std::ostream* out) {
    const auto opt = [](const std::optional<QString>& v) {
        return v ? '"' + v->toStdString() + '"' : "none";
    };
    *out << "{text=\"" << r.text.toStdString() << "\", stopReason=" << opt(r.stopReason)
         << ", refusalCategory=" << opt(r.refusalCategory) << ", model=" << opt(r.model)
         << ", fallbackUsed=" << r.fallbackUsed << ", finished=" << r.finished << ", in=" << r.inputTokens
         << ", out=" << r.outputTokens << ", searches=" << r.webSearches << "}";
}

namespace {

using Result = ClaudeStreamAccumulator::Result;

SSEEvent data(const char* json) {
    return SSEEvent{std::nullopt, QString::fromUtf8(json)};
}
SSEEvent named(const char* name, const char* json) {
    return SSEEvent{QString::fromUtf8(name), QString::fromUtf8(json)};
}

Result fold(const std::vector<SSEEvent>& events) {
    ClaudeStreamAccumulator accumulator;
    for (const SSEEvent& event : events) {
        accumulator.consume(event);
    }
    return accumulator.result();
}

struct FoldCase {
    const char* name;
    std::vector<SSEEvent> events;
    Result expected;
};

Result textResult(const char* text) {
    Result r;
    r.text = QString::fromUtf8(text);
    return r;
}

Result withModel(Result r, std::optional<QString> model, qint64 input) {
    r.model = std::move(model);
    r.inputTokens = input;
    return r;
}

class AccumulatorFold : public ::testing::TestWithParam<FoldCase> {};

TEST_P(AccumulatorFold, FoldsEventsIntoTheResult) {
    EXPECT_EQ(fold(GetParam().events), GetParam().expected);
}

const char* const textStart =
    R"({"type":"content_block_start","index":0,"content_block":{"type":"text","text":"He"}})";
const char* const textDelta1 =
    R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"llo"}})";
const char* const textDelta2 =
    R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":" world"}})";

Result complete() {
    Result r = textResult("Hello world");
    r.model = u"claude-haiku-5-5"_qs;
    r.inputTokens = 12;
    r.outputTokens = 5;
    r.stopReason = u"end_turn"_qs;
    r.finished = true;
    return r;
}

Result searched(qint64 searches) {
    Result r = textResult("After.");
    r.webSearches = searches;
    return r;
}

Result refusal(std::optional<QString> category) {
    Result r;
    r.stopReason = u"refusal"_qs;
    r.refusalCategory = std::move(category);
    return r;
}

Result tokens(qint64 input, qint64 output) {
    Result r;
    r.inputTokens = input;
    r.outputTokens = output;
    return r;
}

Result finishedOnly() {
    Result r;
    r.finished = true;
    return r;
}

Result fallback() {
    Result r = textResult("ok");
    r.fallbackUsed = true;
    return r;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AccumulatorFold,
    ::testing::Values(
        FoldCase{
            "CompleteAnswer",
            {named(
                 "message_start",
                 R"({"type":"message_start","message":{"model":"claude-haiku-5-5","usage":{"input_tokens":12}}})"),
             data(textStart), named("ping", R"({"type":"ping"})"), data(textDelta1), data(textDelta2),
             data(R"({"type":"content_block_stop","index":0})"),
             data(
                 R"({"type":"message_delta","delta":{"stop_reason":"end_turn"},"usage":{"output_tokens":5}})"),
             data(R"({"type":"message_stop"})")},
            complete()},
        FoldCase{"JsonTypeWinsOverEventName",
                 {named("message_start", R"({"type":"message_stop"})")},
                 finishedOnly()},
        FoldCase{"EventNameUsedWithoutJsonType", {named("message_stop", R"({})")}, finishedOnly()},
        FoldCase{"NoNameNoTypeChangesNothing", {data(R"({"delta":{"stop_reason":"end_turn"}})")}, Result{}},
        FoldCase{"MessageStartWithoutModelClearsIt",
                 {data(R"({"type":"message_start","message":{"model":"m","usage":{"input_tokens":3}}})"),
                  data(R"({"type":"message_start","message":{"model":7}})")},
                 withModel(Result{}, std::nullopt, 3)},
        FoldCase{"UsageWithoutInputTokensResetsThem",
                 {data(R"({"type":"message_start","message":{"model":"m","usage":{"input_tokens":3}}})"),
                  data(R"({"type":"message_start","message":{"model":"m","usage":{"input_tokens":2.5}}})")},
                 withModel(Result{}, u"m"_qs, 0)},
        FoldCase{"MessageStartWithoutMessageObjectChangesNothing",
                 {data(R"({"type":"message_start","message":{"model":"m"}})"),
                  data(R"({"type":"message_start","message":"x"})")},
                 withModel(Result{}, u"m"_qs, 0)},
        FoldCase{
            "DeltaForUnknownIndexIsAppended",
            {data(R"({"type":"content_block_delta","index":4,"delta":{"type":"text_delta","text":"x"}})")},
            textResult("x")},
        FoldCase{
            "WholeNumberWithFractionPartIsAnIndex",
            {data(R"({"type":"content_block_start","index":1.0,"content_block":{"type":"thinking"}})"),
             data(R"({"type":"content_block_delta","index":1,"delta":{"type":"text_delta","text":"x"}})")},
            Result{}},
        FoldCase{
            "DeltasOfOtherBlocksAreNotText",
            {data(R"({"type":"content_block_start","index":0,"content_block":{"type":"thinking"}})"),
             data(R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"hm"}})"),
             data(R"({"type":"content_block_start","index":1,"content_block":{}})"),
             data(R"({"type":"content_block_delta","index":1,"delta":{"type":"text_delta","text":"?"}})"),
             data(R"({"type":"content_block_start","index":2,"content_block":{"type":"text"}})"),
             data(
                 R"({"type":"content_block_delta","index":2,"delta":{"type":"input_json_delta","text":"{"}})"),
             data(R"({"type":"content_block_delta","index":2,"delta":{"type":"text_delta","text":5}})"),
             data(R"({"type":"content_block_delta","index":"2","delta":{"type":"text_delta","text":"s"}})"),
             data(R"({"type":"content_block_delta","index":2,"delta":{"type":"text_delta","text":"ok"}})")},
            textResult("ok")},
        FoldCase{
            "StringIndexStartsNoBlock",
            {data(R"({"type":"content_block_start","index":"0","content_block":{"type":"thinking"}})"),
             data(R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"x"}})")},
            textResult("x")},
        FoldCase{
            "FallbackBlockIsNoted",
            {data(R"({"type":"content_block_start","index":0,"content_block":{"type":"fallback"}})"),
             data(R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"no"}})"),
             data(R"({"type":"content_block_start","index":1,"content_block":{"type":"text","text":"ok"}})")},
            fallback()},
        FoldCase{
            "SearchDropsEarlierTextAndServiceCountWins",
            {data(textStart), data(textDelta1),
             data(R"({"type":"content_block_start","index":1,"content_block":{"type":"server_tool_use"}})"),
             data(R"({"type":"content_block_delta","index":1,"delta":{"type":"text_delta","text":"q"}})"),
             data(
                 R"({"type":"content_block_start","index":2,"content_block":{"type":"text","text":"After."}})")},
            searched(1)},
        FoldCase{
            "ServiceSearchCountReplacesOwnCount",
            {data(R"({"type":"content_block_start","index":1,"content_block":{"type":"server_tool_use"}})"),
             data(
                 R"({"type":"content_block_start","index":2,"content_block":{"type":"text","text":"After."}})"),
             data(R"({"type":"message_delta","usage":{"server_tool_use":{"web_search_requests":2}}})")},
            searched(2)},
        FoldCase{
            "RefusalCategoryKeptWithoutDetailsClearedWithout",
            {data(
                 R"({"type":"message_delta","delta":{"stop_reason":"refusal","stop_details":{"category":"cyber"}}})"),
             data(R"({"type":"message_delta","delta":{}})")},
            refusal(u"cyber"_qs)},
        FoldCase{
            "RefusalCategoryClearedByDetailsWithoutOne",
            {data(
                 R"({"type":"message_delta","delta":{"stop_reason":"refusal","stop_details":{"category":"cyber"}}})"),
             data(R"({"type":"message_delta","delta":{"stop_details":{"category":null}}})")},
            refusal(std::nullopt)},
        FoldCase{"MessageDeltaUsageKeepsMissingCounts",
                 {data(R"({"type":"message_delta","usage":{"output_tokens":4,"input_tokens":9}})"),
                  data(R"({"type":"message_delta","usage":{"input_tokens":10}})"),
                  data(R"({"type":"message_delta","usage":{"output_tokens":"7"}})")},
                 tokens(10, 4)},
        FoldCase{
            "EventsAfterMessageStopStillApply",
            {data(R"({"type":"message_stop"})"),
             data(R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"late"}})")},
            [] {
                Result r = textResult("late");
                r.finished = true;
                return r;
            }()}),
    [](const auto& info) { return std::string(info.param.name); });

struct ErrorCase {
    const char* name;
    SSEEvent event;
    ProviderError expected;
};

class AccumulatorErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(AccumulatorErrors, ThrowWithoutChangingTheResult) {
    ClaudeStreamAccumulator accumulator;
    accumulator.consume(data(textStart));
    const Result before = accumulator.result();
    try {
        accumulator.consume(GetParam().event);
        FAIL() << "no error";
    } catch (const ProviderError& error) {
        EXPECT_EQ(error, GetParam().expected);
    }
    EXPECT_EQ(accumulator.result(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AccumulatorErrors,
    ::testing::Values(
        ErrorCase{"NotJsonEvenForIgnoredKinds", named("ping", "keep-alive"),
                  ProviderError::malformedStream(u"non-JSON event: keep-alive"_qs)},
        ErrorCase{"JsonArray", data("[1,2]"), ProviderError::malformedStream(u"non-JSON event: [1,2]"_qs)},
        ErrorCase{"JsonString", data(R"("message_stop")"),
                  ProviderError::malformedStream(u"non-JSON event: \"message_stop\""_qs)},
        ErrorCase{"EmptyData", data(""), ProviderError::malformedStream(u"non-JSON event: "_qs)},
        ErrorCase{"LongDataIsQuotedTo200Characters", SSEEvent{std::nullopt, QString(300, u'x')},
                  ProviderError::malformedStream(u"non-JSON event: "_qs + QString(200, u'x'))},
        ErrorCase{
            "ErrorEvent",
            named("error", R"({"type":"error","error":{"type":"overloaded_error","message":"Overloaded"}})"),
            ProviderError::http(0, u"overloaded_error"_qs, u"Overloaded"_qs)},
        ErrorCase{"ErrorEventWithoutErrorObject", data(R"({"type":"error","error":"boom"})"),
                  ProviderError::http(0)},
        ErrorCase{"ErrorEventByNameWithMembersOfOtherTypes",
                  named("error", R"({"error":{"type":1,"message":[]}})"), ProviderError::http(0)}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace tazel
