/*
 * Checks the errors and outcomes of a fix as values: the message shown for each, the flags that
 * sort them, and equality. A table covers ProviderError, with one row for each kind of failure and
 * for the status codes around the edges of the retryable range. Separate tests cover payloads
 * surviving a throw and a copy, the messages of FixEngineError, and the comparison of FixOutcome
 * values.
 */
#include "TazelKit/Engine/Fix/FixEngineError.h"
#include "TazelKit/Engine/Fix/FixOutcome.h"
#include "TazelKit/Engine/Fix/ProviderError.h"

#include <gtest/gtest.h>

namespace tazel {
namespace {

// One row of the table. The two flags are independent: a missing key counts as a reachability
// failure, yet trying again would not help.
struct ProviderErrorCase {
    const char* name;
    ProviderError error;
    QString message;
    bool retryable;
    bool reachability;
};

class ProviderErrorTable : public ::testing::TestWithParam<ProviderErrorCase> {};

TEST_P(ProviderErrorTable, MessageAndFlags) {
    const ProviderErrorCase& c = GetParam();
    EXPECT_EQ(c.error.errorDescription(), c.message);
    EXPECT_EQ(c.error.isRetryable(), c.retryable);
    EXPECT_EQ(c.error.isReachabilityFailure(), c.reachability);
}

// Among the HTTP rows, 429 and the codes from 500 to 599 are retryable and count as reachability
// failures. Their neighbours 428, 430, 499 and 600 are neither, which pins both ends of the range.
// Status 0 stands for an error event inside a stream and is not retried. The message adds the text
// after a colon and the request id in parentheses, each only when present; the error type and the
// refusal category are never shown.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProviderErrorTable,
    ::testing::Values(
        ProviderErrorCase{"TooManyRequests", ProviderError::http(429), "API error 429", true, true},
        ProviderErrorCase{"OverloadedShowsMessageAndRequestNotType",
                          ProviderError::http(503, "overloaded_error", "Overloaded", "abc"),
                          "API error 503: Overloaded (request-id abc)", true, true},
        ProviderErrorCase{"RequestIdWithoutMessage",
                          ProviderError::http(500, std::nullopt, std::nullopt, "r1"),
                          "API error 500 (request-id r1)", true, true},
        ProviderErrorCase{"BadRequest", ProviderError::http(400, std::nullopt, "bad input"),
                          "API error 400: bad input", false, false},
        ProviderErrorCase{"StreamErrorEvent", ProviderError::http(0, "api_error", "boom"),
                          "API error 0: boom", false, false},
        ProviderErrorCase{"Status428", ProviderError::http(428), "API error 428", false, false},
        ProviderErrorCase{"Status430", ProviderError::http(430), "API error 430", false, false},
        ProviderErrorCase{"Status499", ProviderError::http(499), "API error 499", false, false},
        ProviderErrorCase{"Status599", ProviderError::http(599), "API error 599", true, true},
        ProviderErrorCase{"Status600", ProviderError::http(600), "API error 600", false, false},
        ProviderErrorCase{"RefusedWithCategory", ProviderError::refused("cyber"), "Couldn't fix this one.",
                          false, false},
        ProviderErrorCase{"RefusedWithoutCategory", ProviderError::refused(), "Couldn't fix this one.", false,
                          false},
        ProviderErrorCase{"UnavailableEmpty", ProviderError::unavailable(""), "", false, true},
        ProviderErrorCase{"UnavailableText", ProviderError::unavailable("Needs a newer system."),
                          "Needs a newer system.", false, true},
        ProviderErrorCase{"MissingKey", ProviderError::missingAPIKey(),
                          "Add your Anthropic API key in Settings.", false, true},
        ProviderErrorCase{"Network", ProviderError::network("timed out"), "Network error: timed out", true,
                          true},
        ProviderErrorCase{"Malformed", ProviderError::malformedStream("bad json"),
                          "Unexpected response: bad json", false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProviderError, EqualityCoversEveryPayload) {
    EXPECT_EQ(ProviderError::http(503, "t", "m", "a"), ProviderError::http(503, "t", "m", "a"));
    EXPECT_NE(ProviderError::http(503, "t", "m", "a"), ProviderError::http(503, "t", "m", "b"));
    // A request id that is absent differs from one that is present, so an optional part counts in
    // the comparison even when empty.
    EXPECT_NE(ProviderError::http(503, "t", "m", "a"), ProviderError::http(503, "t", "m"));
    EXPECT_NE(ProviderError::http(503, "t"), ProviderError::http(503, "u"));
    EXPECT_NE(ProviderError::refused("cyber"), ProviderError::refused());
    // The same text under two different kinds is not equal; the kind is compared as well as the
    // payload.
    EXPECT_NE(ProviderError::network("x"), ProviderError::malformedStream("x"));
    EXPECT_EQ(ProviderError::missingAPIKey(), ProviderError::missingAPIKey());
}

TEST(ProviderError, CarriesItsPayloadWhenThrownAndCopied) {
    try {
        throw ProviderError::http(503, "overloaded_error", "Overloaded", "abc");
    } catch (const Error& error) {
        const auto* provider = dynamic_cast<const ProviderError*>(&error);
        ASSERT_NE(provider, nullptr);
        // The copy is made as a ProviderError; copied as a plain Error it would lose the derived
        // part and the payload with it.
        const ProviderError copy = *provider;
        // The type has to be read from the copy directly because the message leaves it out.
        EXPECT_EQ(copy.type(), QString("overloaded_error"));
        // what() gives the same text as errorDescription() does for these values in the table
        // above.
        EXPECT_STREQ(error.what(), "API error 503: Overloaded (request-id abc)");
    }
}

TEST(FixEngineError, MessagesAndEquality) {
    // The two numbers do not reach the user's message. They appear only in the debug description
    // and in equality, where 3 against 4 is enough to make two errors differ.
    EXPECT_EQ(FixEngineError::implausibleResult(25, 3).errorDescription(),
              "The result looked wrong. Text left unchanged.");
    EXPECT_EQ(FixEngineError::emptyResult().errorDescription(),
              "The model returned nothing. Text left unchanged.");
    EXPECT_EQ(FixEngineError::notACorrection().errorDescription(),
              "The model replied instead of returning text. Text left unchanged.");
    EXPECT_EQ(FixEngineError::layoutChanged().errorDescription(),
              "That correction would change your layout. Text left unchanged.");
    EXPECT_EQ(FixEngineError::implausibleResult(25, 3), FixEngineError::implausibleResult(25, 3));
    EXPECT_NE(FixEngineError::implausibleResult(25, 3), FixEngineError::implausibleResult(25, 4));
    EXPECT_EQ(FixEngineError::implausibleResult(25, 3).debugDescription(), "implausibleResult(25, 3)");
}

TEST(FixOutcome, EqualityComparesCaseAndText) {
    EXPECT_EQ(FixOutcome::changed("a"), FixOutcome::changed("a"));
    EXPECT_NE(FixOutcome::changed("a"), FixOutcome::changed("b"));
    // The same text does not make two outcomes equal: a full change and a spelling-only one stay
    // distinct. The cases without text, below, are told apart by their case alone.
    EXPECT_NE(FixOutcome::changed("a"), FixOutcome::spellingOnly("a"));
    EXPECT_NE(FixOutcome::unchanged(), FixOutcome::refused());
}

} // namespace
} // namespace tazel
