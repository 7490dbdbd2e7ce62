#include "App/InstructionPanel/ZubAutomaticCoordinator.h"
#include "TazelKit/Engine/Fix/UndoStore.h"
#include "TazelKit/Zub/AppEditCeilings.h"
#include "TazelKit/Zub/AutomaticEditEngine.h"
#include "TazelKit/Zub/AutomaticUndoWatcher.h"
#include "tests/RealDesktop/ProgramRoad.h"
#include "tests/RealDesktop/Session/XTestTyping.h"

#include <gtest/gtest.h>

namespace tazel::test {

namespace {

const QString typo = QStringLiteral("see you at teh station");
const QString mended = QStringLiteral("see you at the station");

// The double tap with the decision-service experience on: the quick fix asks the decision
// service about the field (the wire format of the service, on the loopback) and writes the
// typo-sized edit itself, with an undo entry of the instruction kind.
class QuickFixRoadTest : public ProgramRoadTest, public ::testing::WithParamInterface<Field> {
protected:
    void SetUp() override {
        ProgramRoadTest::SetUp();
        if (desktop == nullptr) {
            return;
        }
        compose(Switches::withDecisionService());
        serviceAnswers("/v2/decision", typoDecision());
    }
};

TEST_P(QuickFixRoadTest, ADoubleTapWritesTheDecidedEdit) {
    const Field& field = GetParam();
    const AXElement element = prepare(field, typo);
    ASSERT_TRUE(element);

    doubleTap();

    EXPECT_TRUE(pumpUntil([&] {
        return field.app(*desktop).value(QString::fromLatin1(field.name)) == mended;
    })) << field.app(*desktop).value(QString::fromLatin1(field.name)).value_or(QString()).toStdString();
    ASSERT_TRUE(settles());
    ASSERT_EQ(program->undoStore().count(), 1);
    EXPECT_EQ(program->undoStore().latest()->origin(), UndoEntry::Origin::instruction);
    EXPECT_EQ(selectionOf(element), (TextRange{mended.size(), 0}));
    const auto decisions = service.requestsTo("/v2/decision");
    ASSERT_FALSE(decisions.empty());
    EXPECT_TRUE(decisions[0].body.contains(R"("text":"see you at teh station")"))
        << decisions[0].body.toStdString();
    EXPECT_EQ(decisions[0].header("Content-Type"), QByteArray("application/json"));
    EXPECT_TRUE(anthropic.requestsTo("/v1/messages").empty());
}

INSTANTIATE_TEST_SUITE_P(Fields, QuickFixRoadTest, ::testing::ValuesIn(allFields()), fieldTestName);

// Automatic edits: a pause in the user's typing, a decision of the service, the edit written by
// the program, and the user's own undo of it seen by the watcher.
class AutomaticEditRoadTest : public ProgramRoadTest {
protected:
    void SetUp() override {
        ProgramRoadTest::SetUp();
        if (desktop == nullptr) {
            return;
        }
        Switches switches;
        switches.automaticEdits = true;
        compose(switches);
        serviceAnswers("/v2/decision", typoDecision());
    }
};

TEST_F(AutomaticEditRoadTest, ATypingPauseWritesTheEditAndItsUndoIsWatched) {
    const Field& field = allFields()[3]; // the Qt text edit, whose own undo takes the edit back
    const QString name = QString::fromLatin1(field.name);
    TestApplication& app = field.app(*desktop);
    const AXElement element = prepare(field, QStringLiteral("see you at teh station"));
    ASSERT_TRUE(element);
    ASSERT_TRUE(program->automaticEdits().watcher().isRunning());
    ASSERT_TRUE(watches(program->automaticEdits().watcher(), element));

    ASSERT_TRUE(typeWithXTest(QStringLiteral(" soon")));
    const QString written = QStringLiteral("see you at the station soon");
    ASSERT_TRUE(pumpUntil([&] { return app.value(name) == written; }))
        << app.value(name).value_or(QString()).toStdString();
    ASSERT_TRUE(settles());
    ASSERT_EQ(program->undoStore().count(), 1);
    EXPECT_EQ(program->undoStore().latest()->origin(), UndoEntry::Origin::automatic);
    EXPECT_TRUE(program->automaticEdits().undoWatcher().isWatching());
    ASSERT_EQ(service.requestsTo("/v2/decision").size(), 1u);

    // The user takes the edit back with the editor's own undo.
    constexpr quint32 controlL = 0xffe3;
    constexpr quint32 z = 0x7a;
    for (int undo = 0; undo < 2 && app.value(name) != QStringLiteral("see you at teh station soon"); ++undo) {
        ASSERT_TRUE(pressWithXTest({{controlL, true}, {z, true}, {z, false}, {controlL, false}}));
        pumpUntil([&] { return app.value(name) == QStringLiteral("see you at teh station soon"); },
                  std::chrono::seconds(2));
    }
    ASSERT_EQ(app.value(name), QStringLiteral("see you at teh station soon"));
    // Taken for the user's undo: the application's ceiling goes down one level.
    EXPECT_TRUE(pumpUntil([&] { return !program->automaticEdits().undoWatcher().isWatching(); }));
    EXPECT_EQ(AppEditCeilings(defaults.defaults(), desktop->clock).ceiling(QStringLiteral("tazel-qt-fields")),
              EditLevel::polish);
}

} // namespace

} // namespace tazel::test
