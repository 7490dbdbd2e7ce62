#include "App/InstructionPanel/InstructionInputPanel.h"
#include "App/InstructionPanel/InstructionPanelController.h"
#include "TazelKit/Engine/Fix/UndoStore.h"
#include "tests/RealDesktop/ProgramRoad.h"
#include "tests/RealDesktop/Session/XTestTyping.h"

#include <QApplication>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace tazel::test {

namespace {

const QString typed = QStringLiteral("see you at the station");
const QString rewritten = QStringLiteral("Can't wait to see you at the station!");

// The instruction panel on the real desktop: right Ctrl held over a field of a GTK or Qt window
// opens it, the panel takes the keyboard, and what the user types goes to the decision service.
class PanelRoadTest : public ProgramRoadTest, public ::testing::WithParamInterface<Field> {
protected:
    void SetUp() override {
        ProgramRoadTest::SetUp();
        if (desktop == nullptr) {
            return;
        }
        compose({.decisionService = true});
    }

    InstructionPanelController& panel() { return program->instructionPanel(); }

    // Holds right Ctrl over the field until the panel is up and has the keyboard.
    void openPanel() {
        ASSERT_TRUE(holdUntil([&] { return panel().isShown(); }));
        ASSERT_TRUE(pumpUntil([&] { return QApplication::focusWidget() == panel().panel().input(); }))
            << "the panel did not take the keyboard";
    }
};

TEST_P(PanelRoadTest, AnInstructionTypedIntoThePanelRewritesTheField) {
    const Field& field = GetParam();
    serviceAnswers("/v2/instruction", R"({"version":1,"route":"tone","result":{"kind":"edit","text":")" +
                                          rewritten.toUtf8() + R"("}})");
    const AXElement element = prepare(field, typed);
    ASSERT_TRUE(element);

    openPanel();
    EXPECT_TRUE(program->activity().isBusy);
    ASSERT_TRUE(typeWithXTest(QStringLiteral("Sound excited")));
    ASSERT_TRUE(pumpUntil([&] { return panel().panel().input()->text() == QStringLiteral("Sound excited"); }))
        << panel().panel().input()->text().toStdString();
    press(Keys::returnKey);

    TestApplication& app = field.app(*desktop);
    EXPECT_TRUE(pumpUntil([&] { return app.value(QString::fromLatin1(field.name)) == rewritten; }))
        << app.value(QString::fromLatin1(field.name)).value_or(QString()).toStdString();
    ASSERT_TRUE(settles());
    EXPECT_FALSE(panel().panel().isVisible());
    ASSERT_EQ(program->undoStore().count(), 1);
    EXPECT_EQ(program->undoStore().latest()->origin(), UndoEntry::Origin::instruction);
    EXPECT_EQ(selectionOf(element), (TextRange{rewritten.size(), 0}));
    const auto requests = service.requestsTo("/v2/instruction");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].body.contains(R"("instruction":"Sound excited")")) << requests[0].body.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Fields, PanelRoadTest, ::testing::Values(allFields()[1], allFields()[2], allFields()[3]),
                         [](const auto& info) {
                             std::string label = info.param.label;
                             std::erase(label, ' ');
                             return label;
                         });

} // namespace

} // namespace tazel::test
