/*
 * Checks the per-application limit on how far an edit may go, and its JSON record in the user
 * defaults. Lowering steps from rewrite to polish, typo and skip, saves the entry with its time
 * and then calls onLowered. Reading weighs the entry's age against the virtual clock. The tests
 * share one temporary defaults store and look at it directly, so they see the saved bytes as well
 * as the answers.
 */
#include "TazelKit/Zub/AppEditCeilings.h"

#include "TazelKit/Support/Async/VirtualClock.h"
#include "tests/Common/QtPrinters.h"
#include "tests/Common/TemporaryDefaults.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>
#include <vector>

namespace tazel {
namespace {

using namespace std::chrono_literals;

const QString mail = QStringLiteral("com.apple.mail");
const QString notes = QStringLiteral("com.apple.Notes");

// The start of the virtual wall clock, in seconds since 2001-01-01 UTC and since 1970.
constexpr double startSinceReference = 821779200;
// The same instant as above: the two differ by 978307200 s, the span from 1970 to 2001. The clock
// is set with this one, while the stored "at" counts from 2001.
constexpr std::int64_t startSince1970 = 1800086400;

class AppEditCeilingsTest : public ::testing::Test {
protected:
    AppEditCeilingsTest()
        : clock(std::chrono::hours(1),
                std::chrono::system_clock::time_point(std::chrono::seconds(startSince1970))) {}

    QJsonObject stored() {
        // A missing key, a value that is not data and broken JSON all come out as an empty object
        // here, so tests that care about the difference ask the defaults directly.
        return QJsonDocument::fromJson(defaults->dataForKey(AppEditCeilings::key).value_or(QByteArray()))
            .object();
    }
    void store(const char* json) { defaults->set(AppEditCeilings::key, PlistValue(QByteArray(json))); }

    test::TemporaryDefaults defaults;
    VirtualClock clock;
};

TEST_F(AppEditCeilingsTest, NothingStoredMeansRewriteEverywhere) {
    const AppEditCeilings ceilings(defaults.defaults(), clock);
    EXPECT_EQ(ceilings.ceiling(mail), EditLevel::rewrite);
    EXPECT_EQ(ceilings.ceiling(QString()), EditLevel::rewrite);
    EXPECT_EQ(ceilings.revision(), 0u);
}

TEST_F(AppEditCeilingsTest, EachLoweringStepsDownStoresAndReports) {
    AppEditCeilings ceilings(defaults.defaults(), clock);
    std::vector<EditLevel> seen;
    ceilings.onLowered = [&] {
        // The store comes first: what the callback reads is already saved.
        seen.push_back(*EditLevel::fromRawValue(stored().value(mail).toObject().value("level").toString()));
    };
    // Three steps reach skip and the fourth has nowhere lower to go. It still counts as a
    // lowering: the callback runs, the revision becomes 4 and the time moves on to 40 s after the
    // start.
    for (int i = 0; i < 4; ++i) {
        clock.advance(10s);
        ceilings.lower(mail);
    }
    EXPECT_EQ(seen,
              (std::vector<EditLevel>{EditLevel::polish, EditLevel::typo, EditLevel::skip, EditLevel::skip}));
    EXPECT_EQ(ceilings.ceiling(mail), EditLevel::skip);
    EXPECT_EQ(ceilings.ceiling(notes), EditLevel::rewrite);
    EXPECT_EQ(ceilings.revision(), 4u);
    const QJsonObject document = stored();
    ASSERT_EQ(document.size(), 1);
    EXPECT_EQ(document.value(mail).toObject(),
              (QJsonObject{{"level", "skip"}, {"at", startSinceReference + 40}}));
}

TEST_F(AppEditCeilingsTest, AnEntryRulesForSevenDaysThenLoweringStartsFromRewrite) {
    AppEditCeilings ceilings(defaults.defaults(), clock);
    ceilings.lower(mail);
    ceilings.lower(mail);
    // One second short of seven days (7 * 86400 = 604800). The entry still rules here and has
    // expired at exactly 604800.
    clock.advance(604799s);
    EXPECT_EQ(ceilings.ceiling(mail), EditLevel::typo);
    clock.advance(1s);
    EXPECT_EQ(ceilings.ceiling(mail), EditLevel::rewrite);
    EXPECT_TRUE(stored().contains(mail)) << "an expired entry stays stored";
    // The expired typo level is not carried on: the step goes from rewrite to polish, where a live
    // entry would have gone down to skip.
    ceilings.lower(mail);
    EXPECT_EQ(ceilings.ceiling(mail), EditLevel::polish);
}

TEST_F(AppEditCeilingsTest, SurvivesARelaunchAndDropsTheFormerKey) {
    defaults->set(AppEditCeilings::formerKey, PlistValue(QByteArray("{}")));
    {
        AppEditCeilings ceilings(defaults.defaults(), clock);
        // The constructor already removes the former key, before anything is lowered.
        EXPECT_FALSE(defaults->contains(AppEditCeilings::formerKey));
        ceilings.lower(notes);
    }
    defaults.reopen();
    const AppEditCeilings relaunched(defaults.defaults(), clock);
    EXPECT_EQ(relaunched.ceiling(notes), EditLevel::polish);
    // The revision counts the lowerings of one object and is not stored, so it starts again at 0
    // while the level survives.
    EXPECT_EQ(relaunched.revision(), 0u);
}

// The entry is dated a day ahead, as after the system clock was set back. Its age is negative and
// thus below seven days, so it still applies.
TEST_F(AppEditCeilingsTest, AFutureDatedEntryKeepsItsLevel) {
    store(QStringLiteral(R"({"com.apple.mail":{"level":"typo","at":%1}})")
              .arg(startSinceReference + 86400, 0, 'f', 0)
              .toUtf8()
              .constData());
    const AppEditCeilings ceilings(defaults.defaults(), clock);
    EXPECT_EQ(ceilings.ceiling(mail), EditLevel::typo);
}

TEST_F(AppEditCeilingsTest, LoweringNoIdentifierChangesNothing) {
    AppEditCeilings ceilings(defaults.defaults(), clock);
    int calls = 0;
    ceilings.onLowered = [&] { ++calls; };
    ceilings.lower(QString());
    EXPECT_EQ(ceilings.revision(), 0u);
    EXPECT_EQ(calls, 0);
    // Not even an empty record is created when there is no application to lower.
    EXPECT_FALSE(defaults->contains(AppEditCeilings::key));
}

// One damaged entry costs only itself: the user's other lowered applications keep their ceilings.
TEST_F(AppEditCeilingsTest, ABadEntryIsSkippedAndTheOthersKept) {
    const QString good =
        QStringLiteral(R"("com.apple.Notes":{"level":"polish","at":%1})").arg(startSinceReference);
    // An unknown level, a missing time, a missing level, a time given as text, and an entry that
    // is no object. Each time the good entry stands beside it.
    for (const char* bad : {R"("com.apple.mail":{"level":"huge","at":0})",
                            R"("com.apple.mail":{"level":"typo"})", R"("com.apple.mail":{"at":0})",
                            R"("com.apple.mail":{"level":"typo","at":"0"})", R"("com.apple.mail":"typo")"}) {
        SCOPED_TRACE(bad);
        store(QStringLiteral("{%1,%2}").arg(QString::fromLatin1(bad), good).toUtf8().constData());
        AppEditCeilings ceilings(defaults.defaults(), clock);
        EXPECT_EQ(ceilings.ceiling(notes), EditLevel::polish);
        EXPECT_EQ(ceilings.ceiling(mail), EditLevel::rewrite);
        // Lowering writes the whole record again. The damaged entry counts as rewrite and is
        // replaced by polish, and the intact one must survive, hence two entries.
        ceilings.lower(mail);
        EXPECT_EQ(stored().size(), 2);
        EXPECT_EQ(stored().value(mail).toObject().value("level"), QStringLiteral("polish"));
    }
}

TEST_F(AppEditCeilingsTest, AValueThatIsNoObjectReadsEmptyAndStaysUntilTheNextLowering) {
    for (const char* bad : {"[]", "not json", R"({"com.apple.Notes":)"}) {
        SCOPED_TRACE(bad);
        store(bad);
        AppEditCeilings ceilings(defaults.defaults(), clock);
        EXPECT_EQ(ceilings.ceiling(notes), EditLevel::rewrite);
        // Reading does not repair or clear the value; the unreadable bytes stay until a lowering
        // replaces them.
        EXPECT_EQ(defaults->dataForKey(AppEditCeilings::key), QByteArray(bad));
        ceilings.lower(notes);
        EXPECT_EQ(stored().keys(), QStringList{notes});
    }
    defaults->set(AppEditCeilings::key, PlistValue(QStringLiteral("{}")));
    EXPECT_EQ(AppEditCeilings(defaults.defaults(), clock).ceiling(notes), EditLevel::rewrite)
        << "a string is not a data value";
}

} // namespace
} // namespace tazel
