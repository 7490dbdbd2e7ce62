/*
 * Tests FieldSnapshot, a validated copy of a field's text and selection, together with
 * InstructionSession, which runs an instruction against such a snapshot. The snapshot picks the
 * text to replace and allows the replacement only while the field still matches. The session goes
 * from input through loading to a preview or an answer, and accepting a preview takes it to
 * applying. Its id and revision tie a reply to the request that asked for it, so late replies are
 * dropped.
 */
#include "TazelKit/Zub/FieldSnapshot.h"
#include "TazelKit/Zub/InstructionSession.h"

#include "tests/Common/QtPrinters.h"

#include <gtest/gtest.h>

#include <ostream>

namespace tazel {
namespace {

// Shared by the snapshots below so that two of them differ only where a test says so. The element
// id is random per run, so nothing may depend on its value.
const FieldIdentity field{4242, QUuid::createUuid(), 0};

// Dereferences the result of make() without a check, so the range must be valid for the text;
// invalid ranges are tested through make() itself.
FieldSnapshot snapshot(const QString& text, TextRange selection, FieldIdentity identity = field) {
    return *FieldSnapshot::make(identity, text, selection);
}

struct RangeCase {
    const char* name;
    const char* text;
    TextRange selection;
    bool valid;
};

void PrintTo(const RangeCase& c, std::ostream* out) {
    *out << c.name;
}

class SnapshotRange : public ::testing::TestWithParam<RangeCase> {};

TEST_P(SnapshotRange, LiesInsideTheTextOnCharacterBoundaries) {
    const RangeCase& c = GetParam();
    EXPECT_EQ(FieldSnapshot::make(field, QString::fromUtf8(c.text), c.selection).has_value(), c.valid);
}

// Ranges count UTF-16 units. In the four-unit text "a", emoji, "z", the emoji fills units 1 and 2:
// {0, 2} ends inside it, {2, 2} starts inside it and {1, 2} covers it exactly. In the HugeLength
// row, location plus length would overflow, so the bounds check can't rely on that plain sum.
INSTANTIATE_TEST_SUITE_P(
    Cases, SnapshotRange,
    ::testing::Values(RangeCase{"PastTheEnd", "abcdef", {3, 5}, false},
                      RangeCase{"CaretAtTheEnd", "abcdef", {6, 0}, true},
                      RangeCase{"WholeText", "abcdef", {0, 6}, true},
                      RangeCase{"LocationPastTheEnd", "abcdef", {7, 0}, false},
                      RangeCase{"NegativeLocation", "abcdef", {-1, 2}, false},
                      RangeCase{"NegativeLength", "abcdef", {2, -1}, false},
                      RangeCase{"HugeLength", "abcdef", {1, std::numeric_limits<qsizetype>::max()}, false},
                      RangeCase{"EndSplitsAPair", "a\xF0\x9F\x98\x80z", {0, 2}, false},
                      RangeCase{"StartSplitsAPair", "a\xF0\x9F\x98\x80z", {2, 2}, false},
                      RangeCase{"AroundThePair", "a\xF0\x9F\x98\x80z", {1, 2}, true}),
    [](const ::testing::TestParamInfo<RangeCase>& info) { return std::string(info.param.name); });

TEST(FieldSnapshot, TargetIsTheSelectionOrTheWholeText) {
    // An empty selection is just a caret, so the target grows to the whole text and a replacement
    // drops all of it; with {6, 5} the "Hello " in front survives.
    const FieldSnapshot caret = snapshot(QStringLiteral("Hello world"), {5, 0});
    EXPECT_EQ(caret.targetRange(), (TextRange{0, 11}));
    EXPECT_EQ(caret.targetText(), QStringLiteral("Hello world"));
    EXPECT_EQ(caret.replacingTarget(QStringLiteral("Hi"), caret), QStringLiteral("Hi"));

    const FieldSnapshot selected = snapshot(QStringLiteral("Hello world"), {6, 5});
    EXPECT_EQ(selected.targetText(), QStringLiteral("world"));
    EXPECT_EQ(selected.replacingTarget(QStringLiteral("there"), selected), QStringLiteral("Hello there"));
}

TEST(FieldSnapshot, MatchesOnlyTheSameFieldInTheSameState) {
    const QString text = QStringLiteral("Hello world");
    const FieldSnapshot base = snapshot(text, {6, 5});
    EXPECT_TRUE(base.matches(snapshot(text, {6, 5})));
    EXPECT_FALSE(base.matches(snapshot(text, {0, 5}))) << "selection";
    EXPECT_FALSE(base.matches(snapshot(QStringLiteral("Hello World"), {6, 5}))) << "text";
    // From here on text and selection stay equal, and the element, the context and the two
    // revisions are changed one at a time. A comparison of visible content alone would accept all
    // four.
    EXPECT_FALSE(base.matches(snapshot(text, {6, 5}, {field.processID, QUuid::createUuid(), 0})))
        << "element";
    EXPECT_FALSE(base.matches(snapshot(text, {6, 5}, {field.processID, field.elementID, 1}))) << "context";
    EXPECT_FALSE(base.matches(*FieldSnapshot::make(field, text, {6, 5}, 1, 0))) << "edit revision";
    EXPECT_FALSE(base.matches(*FieldSnapshot::make(field, text, {6, 5}, 0, 1))) << "policy revision";
    // The current snapshot differs in its selection, so no text is returned and the caller has
    // nothing to write.
    EXPECT_FALSE(base.replacingTarget(QStringLiteral("x"), snapshot(text, {0, 0})));
}

using Kind = InstructionSession::State::Kind;

class InstructionSessionTest : public ::testing::Test {
protected:
    // Must be declared before `session`, because members are initialised in declaration order and
    // the session is built from it.
    const FieldSnapshot target = snapshot(QStringLiteral("Hello world"), {6, 5});
    InstructionSession session{target};
};

TEST_F(InstructionSessionTest, StartsAtInputWithNothingTyped) {
    EXPECT_EQ(session.state(), InstructionSession::State::input());
    EXPECT_EQ(session.revision(), 0u);
    EXPECT_FALSE(session.hasInteracted());
    EXPECT_NE(session.id(), InstructionSession(target).id());
}

TEST_F(InstructionSessionTest, AReplyToTheCurrentRequestBecomesAPreviewThatIsAccepted) {
    session.edit(QStringLiteral("make it formal"));
    const std::optional<InstructionSession::Request> request = session.begin();
    ASSERT_TRUE(request);
    // The edit raises the revision from 0 to 1 and begin() raises it to 2, the number the reply
    // has to bring back.
    EXPECT_EQ(*request, (InstructionSession::Request{session.id(), 2}));
    session.receive(QStringLiteral("everyone"), false, *request);
    EXPECT_EQ(session.state(), InstructionSession::State::preview(QStringLiteral("everyone")));
    // accept() returns the complete new field text, not just the reply: "world" at {6, 5} gives
    // way to "everyone" behind "Hello ".
    EXPECT_EQ(session.accept(target), QStringLiteral("Hello everyone"));
    EXPECT_EQ(session.state().kind(), Kind::applying);
    EXPECT_FALSE(session.begin()) << "no request while applying";
    session.edit(QStringLiteral("ignored"));
    EXPECT_EQ(session.state().kind(), Kind::applying);
}

TEST_F(InstructionSessionTest, AReplyToASupersededRequestIsDropped) {
    const auto first = *session.begin();
    // Editing while loading returns the session to input and raises the revision, so neither the
    // reply nor the failure of the first request may have an effect.
    session.edit(QStringLiteral("actually, shorter"));
    session.receive(QStringLiteral("late"), false, first);
    session.fail(first);
    EXPECT_EQ(session.state(), InstructionSession::State::input());
    const auto second = *session.begin();
    // The session is loading again, so the state alone would let this reply in; the outdated
    // revision is what stops it.
    session.receive(QStringLiteral("late"), true, first);
    EXPECT_EQ(session.state().kind(), Kind::loading);
    session.receive(QStringLiteral("A question's answer"), true, second);
    EXPECT_EQ(session.state(), InstructionSession::State::answer(QStringLiteral("A question's answer")));
    session.receive(QStringLiteral("again"), false, second);
    EXPECT_EQ(session.state().kind(), Kind::answer) << "a reply lands only while loading";
}

TEST_F(InstructionSessionTest, ARequestOfAnotherSessionIsDropped) {
    const auto request = *session.begin();
    // The revision is the current one and just the session id differs, so both parts of a request
    // have to be compared.
    session.receive(QStringLiteral("x"), false, {QUuid::createUuid(), request.revision});
    EXPECT_EQ(session.state().kind(), Kind::loading);
}

TEST_F(InstructionSessionTest, BeginWhileLoadingKeepsTheRunningRequest) {
    const auto request = *session.begin();
    // The refused begin() must not raise the revision. If it did, the failure reported next would
    // look outdated and the session would stay in loading.
    EXPECT_FALSE(session.begin());
    session.fail(request);
    EXPECT_EQ(session.state(), InstructionSession::State::input());
}

TEST_F(InstructionSessionTest, AcceptNeedsAPreviewAndAnUnchangedField) {
    const auto request = *session.begin();
    session.receive(QStringLiteral("An answer"), true, request);
    EXPECT_FALSE(session.accept(target)) << "an answer is never written";

    const auto next = *session.begin();
    session.receive(QStringLiteral("everyone"), false, next);
    // The field's text has changed since the session was made, so nothing is returned, but the
    // preview stays in place and the reply is not lost.
    EXPECT_FALSE(session.accept(snapshot(QStringLiteral("Hello world!"), {6, 5})));
    EXPECT_EQ(session.state(), InstructionSession::State::preview(QStringLiteral("everyone")));
}

TEST_F(InstructionSessionTest, DismissIsFinal) {
    session.dismiss();
    session.dismiss();
    EXPECT_EQ(session.state().kind(), Kind::dismissed);
    // The second dismissal changes no state but still raises the revision.
    EXPECT_EQ(session.revision(), 2u);
    EXPECT_FALSE(session.begin());
    session.edit(QStringLiteral("hello"));
    EXPECT_EQ(session.state().kind(), Kind::dismissed);
    // The edit after dismissal is ignored entirely, so it doesn't count as interaction either.
    EXPECT_FALSE(session.hasInteracted());
}

} // namespace
} // namespace tazel
