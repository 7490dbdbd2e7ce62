/*
 * Checks when a token allows an inline edit to be written: the session must be idle and the token
 * must be newer than the last typing. Typing leaves an older token in the session, while
 * invalidation puts it out for good.
 */
#include "TazelKit/Focus/InlineEditSession.h"

#include <gtest/gtest.h>

namespace tazel {
namespace {

TEST(InlineEditSession, ANewSessionPermitsNoWriteUntilIdle) {
    InlineEditSession session;
    const auto token = session.token();
    EXPECT_TRUE(session.contains(token));
    EXPECT_FALSE(session.permitsWrite(token));
    session.noteIdle();
    EXPECT_TRUE(session.permitsWrite(token));
}

TEST(InlineEditSession, TypingAfterTheTokenKeepsItButForbidsTheWrite) {
    InlineEditSession session;
    const auto token = session.token();
    session.noteTyping();
    session.noteIdle();
    EXPECT_TRUE(session.contains(token));
    EXPECT_FALSE(session.permitsWrite(token));
    // The session is idle, so only the old token's age stood in the way.
    EXPECT_TRUE(session.permitsWrite(session.token()));
}

TEST(InlineEditSession, InvalidationEndsEveryEarlierToken) {
    InlineEditSession session;
    session.noteIdle();
    const auto token = session.token();
    EXPECT_TRUE(session.permitsWrite(token));
    session.invalidate();
    EXPECT_FALSE(session.isIdle());
    EXPECT_FALSE(session.contains(token));
    // Becoming idle again does not revive the token.
    session.noteIdle();
    EXPECT_FALSE(session.permitsWrite(token));
    EXPECT_NE(session.token(), token);
}

} // namespace
} // namespace tazel
