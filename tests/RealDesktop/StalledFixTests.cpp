#include "App/Shell/StatusItemController.h"
#include "TazelKit/Engine/Fix/UndoStore.h"
#include "TazelKit/TextAccess/ApplicationAnswer.h"
#include "tests/Common/AnthropicStream.h"
#include "tests/RealDesktop/Fields.h"
#include "tests/RealDesktop/ProgramRoad.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ostream>

namespace tazel::test {

namespace {

using namespace std::chrono_literals;

// Five corrections, written one at a time from the last.
const QString misspelt = QStringLiteral("She will recieve teh letter tommorow becuase it is seperate.");
const QString corrected = QStringLiteral("She will receive the letter tomorrow because it is separate.");

const QString silentMessage = QStringLiteral("This app didn't respond. Nothing was changed.");

// Longer than one Accessibility call waits (3 s here), well within the patience of a write.
constexpr auto pause = 5s;
// Longer than the patience of a write, counted from the first call the stopped window leaves
// unanswered, with room for a loaded machine.
constexpr auto hang = ApplicationAnswer::patience + 10s;

// The editor stops while the fix is written: once the fix's request has been sent and before its
// answer comes (0: the fix on the user's key, which writes the field's new text whole), or once it
// has taken that many of the corrections (the local tools' fix, which writes them one at a time).
struct StalledFix {
    Field field;
    int corrections;
    std::chrono::seconds length;
};

std::ostream& operator<<(std::ostream& out, const StalledFix& stalled) {
    return out << stalled.field << ", stopped after " << stalled.corrections << " corrections for "
               << stalled.length.count() << " s";
}

class StalledFixTest : public ProgramRoadTest, public ::testing::WithParamInterface<StalledFix> {
protected:
    void SetUp() override {
        ProgramRoadTest::SetUp();
        if (desktop == nullptr) {
            return;
        }
        Switches switches;
        switches.localTools = GetParam().corrections > 0;
        compose(switches);
    }

    void TearDown() override {
        // A window left stopped by a failed assertion would hold up every test after this one.
        if (desktop != nullptr) {
            GetParam().field.app(*desktop).resume();
        }
        ProgramRoadTest::TearDown();
    }
};

// An editor that stops answering for a while has not changed its field: the fix waits for it and
// ends whole, and one that stays silent longer than the write's patience gets back exactly the
// text it had, with one message saying so. Either way Shift + double tap leaves the original.
TEST_P(StalledFixTest, TheFieldEndsWhollyFixedOrAsBeforeAndTheUndoGivesTheOriginal) {
    const StalledFix& stalled = GetParam();
    TestApplication& app = stalled.field.app(*desktop);
    const QString name = QString::fromLatin1(stalled.field.name);
    ASSERT_TRUE(prepare(stalled.field, misspelt));
    const auto answer = anthropic.makeGate();
    QString fixedMessage = QStringLiteral("Fixed spelling"); // the local tools
    if (stalled.corrections == 0) {
        answerWith({LoopbackHttpServer::Step::waitFor(answer),
                    LoopbackHttpServer::Step::send(anthropicAnswer(corrected.toUtf8()))});
        fixedMessage = QStringLiteral("Message ready"); // the default writing mode's action
    } else {
        // Each correction is one replacement: its new text inserted, then its old text deleted.
        ASSERT_TRUE(app.armStop(name, QStringLiteral("delete"), stalled.corrections));
    }

    doubleTap();
    if (stalled.corrections == 0) {
        ASSERT_TRUE(pumpUntil([&] { return !anthropic.requestsTo("/v1/messages").empty(); }));
        app.stop();
        answer->open();
    } else {
        ASSERT_TRUE(app.waitForStop());
    }
    pumpUntil([] { return false; }, stalled.length);
    app.resume();
    ASSERT_TRUE(pumpUntil([&] { return !program->statusItem().busy(); }, hang + 20s));

    const std::optional<QString> message = awaitHUDMessage();
    ASSERT_TRUE(message);
    const QString ended = app.value(name).value_or(QString());
    if (stalled.length < ApplicationAnswer::patience) {
        EXPECT_EQ(ended.toStdString(), corrected.toStdString());
        EXPECT_EQ(message->toStdString(), fixedMessage.toStdString());
        EXPECT_EQ(program->undoStore().count(), 1);
    } else {
        EXPECT_EQ(ended.toStdString(), misspelt.toStdString());
        EXPECT_EQ(message->toStdString(), silentMessage.toStdString());
        EXPECT_EQ(program->undoStore().count(), 0);
    }
    EXPECT_EQ(std::count(hudMessages().begin(), hudMessages().end(), *message), 1)
        << "one message for the fix";

    doubleTap(true);
    ASSERT_TRUE(settles());
    EXPECT_TRUE(pumpUntil([&] { return app.value(name) == misspelt; }))
        << app.value(name).value_or(QString()).toStdString();
}

std::vector<StalledFix> stalledFixes() {
    std::vector<StalledFix> all;
    for (const Field& field : {allFields()[1], qtPlainTextEdit()}) {
        for (const int corrections : {0, 1, 3, 5}) {
            all.push_back({field, corrections, std::chrono::duration_cast<std::chrono::seconds>(pause)});
        }
        all.push_back({field, 2, std::chrono::duration_cast<std::chrono::seconds>(hang)});
    }
    return all;
}

INSTANTIATE_TEST_SUITE_P(Moments, StalledFixTest, ::testing::ValuesIn(stalledFixes()), [](const auto& info) {
    return testName(info.param.field) + "_after" + std::to_string(info.param.corrections) + "_" +
           std::to_string(info.param.length.count()) + "s";
});

} // namespace

} // namespace tazel::test
