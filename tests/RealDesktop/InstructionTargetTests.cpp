#include "TazelKit/TextAccess/AppPolicyStore.h"
#include "TazelKit/TextAccess/WriteEngine.h"
#include "TazelKit/Zub/AXInstructionTarget.h"
#include "tests/Common/TemporaryDefaults.h"
#include "tests/RealDesktop/Fields.h"

#include <gtest/gtest.h>

namespace tazel::test {

namespace {

struct WindowShape {
    const char* label;
    QStringList arguments; // of the Qt window
    QString title;
};

// The decision-service features capture a field with its window, which must be the application's
// focused window. Qt gives a plain widget at the top the role of a group, a main window that of
// a frame: both are the field's window.
class QtWindowShapeTest : public RealDesktopTest, public ::testing::WithParamInterface<WindowShape> {};

TEST_P(QtWindowShapeTest, AFieldIsCapturedWithTheTopLevelAsItsWindow) {
    QString problem;
    const std::unique_ptr<TestApplication> app =
        TestApplication::startQtFields(GetParam().arguments, problem);
    ASSERT_TRUE(app) << problem.toStdString();
    ASSERT_TRUE(desktop->waitUntilPublished(app->pid()));
    const QString text = QStringLiteral("see you at the station");
    ASSERT_TRUE(app->set(QStringLiteral("edit"), text));
    ASSERT_TRUE(app->focus(QStringLiteral("edit")));
    const AXElement application = desktop->accessibility->applicationElement(app->pid());
    // In front, and its window active by the accessibility bus too, which can follow the window
    // manager's news by a moment: the capture asks the application for its focused window.
    ASSERT_TRUE(pumpUntil([&] {
        const auto focused = application->copyAttributeValue(QStringLiteral("AXFocusedUIElement"));
        return desktop->workspace->frontmostProcess() == app->pid() && inputFocusProcess() == app->pid() &&
               application->copyAttributeValue(QStringLiteral("AXFocusedWindow")).ok() && focused.ok() &&
               focused.value.element()->copyAttributeValue(QStringLiteral("AXValue")).value.string() == text;
    }));

    TemporaryDefaults defaults;
    AppPolicyStore policies(defaults.defaults());
    WriteEngine engine(defaults.defaults(), desktop->clock);
    const AXInstructionTarget::Environment environment{desktop->platform(), policies, defaults.defaults(),
                                                       engine, desktop->clock};
    std::unique_ptr<AXInstructionTarget> target;
    try {
        target = AXInstructionTarget::capture(environment, FieldEligibility::Intent::instruction,
                                              EditLevel::rewrite);
    } catch (...) {
        FAIL() << "refused: "
               << FieldEligibility::Rejection::logReason(std::current_exception()).toStdString();
    }
    EXPECT_EQ(target->snapshot().text(), text);
    EXPECT_EQ(target->contextSignals().window, GetParam().title);
    EXPECT_TRUE(target->validate());
    target->stop();
}

INSTANTIATE_TEST_SUITE_P(Shapes, QtWindowShapeTest,
                         ::testing::Values(WindowShape{"PlainWidget", {}, QStringLiteral("Qt fields")},
                                           WindowShape{"MainWindow",
                                                       {QStringLiteral("main-window")},
                                                       QStringLiteral("Qt main window")}),
                         [](const auto& info) { return std::string(info.param.label); });

} // namespace

} // namespace tazel::test
