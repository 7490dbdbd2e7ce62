/*
 * Pins down the settings store, which keeps its values in a property list file. Stored values must
 * come back with their types, registered defaults must show through without being written, and a
 * damaged file must be set aside before anything new is saved. To see what really reached the
 * file, the tests reopen the store or construct another one on the same path. The last test reads
 * on several threads while the main thread writes.
 */
#include "Platform/UserDefaults.h"

#include "tests/Common/LogCapture.h"
#include "tests/Common/TemporaryDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <unistd.h>

namespace tazel {
namespace {

using test::TemporaryDefaults;
using Dictionary = PlistValue::Dictionary;

// Makes missing folders first. A failed ASSERT_TRUE leaves only this function: the test is marked
// as failed, but the caller carries on.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A file that cannot be opened gives the same empty result as an empty file.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList corruptCopies(const QString& folder) {
    return QDir(folder).entryList({"*.corrupt-*"}, QDir::Files);
}

TEST(UserDefaultsTest, ValuesPersistWithTheirTypesAcrossARelaunch) {
    TemporaryDefaults temp;
    temp->set("flag", true);
    temp->set("count", 1);
    temp->set("delay", 0.8);
    temp->set("name", "Ünïcode");
    // The explicit length keeps both bytes; without it the array would end at the leading zero
    // byte and be empty.
    temp->set("blob", QByteArray("\x00\x01", 2));
    temp->set("languages", QStringList{"German", "French"});
    temp->set("table", Dictionary{{"com.example.app", "ax"}});

    UserDefaults& reopened = temp.reopen();
    EXPECT_EQ(reopened.object("flag"), PlistValue(true));
    EXPECT_EQ(reopened.object("count"), PlistValue(1));
    EXPECT_EQ(reopened.object("delay"), PlistValue(0.8));
    EXPECT_EQ(reopened.stringForKey("name"), QStringLiteral("Ünïcode"));
    EXPECT_EQ(reopened.dataForKey("blob"), QByteArray("\x00\x01", 2));
    EXPECT_EQ(reopened.stringArrayForKey("languages"), (QStringList{"German", "French"}));
    EXPECT_EQ(reopened.dictionaryForKey("table"), (Dictionary{{"com.example.app", "ax"}}));
    EXPECT_EQ(reopened.object("absent"), std::nullopt);
}

// Scalar reads convert what they can and otherwise fall back to false or 0, so a missing key looks
// like a stored zero. Reads of strings, arrays, data and dictionaries return an empty optional
// instead, which keeps the two apart.
TEST(UserDefaultsTest, TypedReadsOfStoredValues) {
    TemporaryDefaults temp;
    UserDefaults& d = temp.defaults();
    d.set("showHUD", "no");
    d.set("yesString", "YES");
    d.set("one", 1);
    d.set("half", 0.5);
    d.set("numberText", "12abc");
    d.set("mixed", PlistValue::Array{PlistValue("a"), PlistValue(2)});
    d.set("blob", QByteArray("x"));

    // A string "no" is no Boolean: exact reads see a string, the Boolean read converts it.
    EXPECT_EQ(d.object("showHUD")->asBool(), std::nullopt);
    EXPECT_FALSE(d.boolForKey("showHUD"));
    EXPECT_TRUE(d.boolForKey("yesString"));
    EXPECT_TRUE(d.boolForKey("one"));
    // Any non-zero number is meant to be true here: 0.5 is, although the integer read of the same
    // value gives 0.
    EXPECT_TRUE(d.boolForKey("half"));
    EXPECT_FALSE(d.boolForKey("blob"));
    EXPECT_FALSE(d.boolForKey("absent"));

    // The digits at the start count and the rest is dropped, so "12abc" reads as 12.
    EXPECT_EQ(d.integerForKey("numberText"), 12);
    EXPECT_EQ(d.integerForKey("half"), 0);
    EXPECT_EQ(d.integerForKey("blob"), 0);
    EXPECT_EQ(d.integerForKey("absent"), 0);
    EXPECT_EQ(d.doubleForKey("one"), 1.0);
    EXPECT_EQ(d.doubleForKey("absent"), 0.0);

    EXPECT_EQ(d.stringForKey("one"), QStringLiteral("1"));
    EXPECT_EQ(d.stringForKey("blob"), std::nullopt);
    // One element that is no string makes the whole read fail rather than return a shortened list.
    // The plain array read still delivers it.
    EXPECT_EQ(d.stringArrayForKey("mixed"), std::nullopt);
    EXPECT_TRUE(d.arrayForKey("mixed").has_value());
    EXPECT_EQ(d.arrayForKey("showHUD"), std::nullopt);
    EXPECT_EQ(d.dataForKey("showHUD"), std::nullopt);
    EXPECT_EQ(d.dictionaryForKey("mixed"), std::nullopt);
}

TEST(UserDefaultsTest, RegisteredValuesShowThroughButAreNeverSaved) {
    TemporaryDefaults temp;
    temp->registerDefaults({{"enableZubExperience", true}, {"zubAutomaticLiveCeiling", "typo"}});
    EXPECT_TRUE(temp->boolForKey("enableZubExperience"));
    EXPECT_EQ(temp->stringForKey("zubAutomaticLiveCeiling"), QStringLiteral("typo"));

    temp->set("enableZubExperience", false);
    EXPECT_FALSE(temp->boolForKey("enableZubExperience"));
    // Removing deletes only the stored false, and the registered true shows through again.
    temp->remove("enableZubExperience");
    EXPECT_TRUE(temp->boolForKey("enableZubExperience"));

    temp->set("other", 1);
    EXPECT_EQ(temp->persistentValues(), (Dictionary{{"other", 1}}));
    UserDefaults& reopened = temp.reopen();
    // Registered values belong to the one store object, so a program has to register them again
    // each time it starts.
    EXPECT_EQ(reopened.object("enableZubExperience"), std::nullopt);
    EXPECT_EQ(reopened.object("zubAutomaticLiveCeiling"), std::nullopt);
    EXPECT_FALSE(readFile(temp.filePath()).contains("zubAutomaticLiveCeiling"));
}

TEST(UserDefaultsTest, FileIsPrivateAndReplacedWithoutLeftovers) {
    QTemporaryDir dir;
    const QString path = dir.filePath("nested/tazel/defaults.plist");
    UserDefaults defaults(path);
    // Opening a store creates no file; that waits for the first value to be set.
    EXPECT_FALSE(QFileInfo::exists(path));

    defaults.set("a", 1);
    // The second write has to replace an existing file. The folder listing below includes hidden
    // files, so a temporary file left behind by either write would show up.
    defaults.set("b", 2);
    ASSERT_TRUE(QFileInfo::exists(path));
    // Takes away the owner's read and write bits, which Qt reports under both User and Owner.
    // Whatever remains, such as read access for the group, fails the test.
    EXPECT_EQ(QFileInfo(path).permissions() &
                  ~(QFile::ReadUser | QFile::WriteUser | QFile::ReadOwner | QFile::WriteOwner),
              QFile::Permissions());
    EXPECT_EQ(QDir(dir.filePath("nested/tazel")).entryList(QDir::Files | QDir::Hidden),
              QStringList{"defaults.plist"});
    EXPECT_FALSE(QFileInfo(dir.filePath("nested/tazel")).permissions() & QFile::ReadOther);
}

TEST(UserDefaultsTest, DamagedFileIsKeptAsideAndTheProgramStartsEmpty) {
    const std::vector<std::pair<const char*, QByteArray>> cases = {
        {"garbage", QByteArray("not a property list \x01\x02")},
        {"truncated", QByteArray("<?xml version=\"1.0\"?><plist><dict><key>showHUD</key><true/>")},
        {"array root", QByteArray("<plist version=\"1.0\"><array/></plist>")},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        QTemporaryDir dir;
        const QString path = dir.filePath("defaults.plist");
        writeFile(path, bytes);

        // Must exist before the store, since the warning is logged while the constructor reads the
        // file.
        test::LogCapture log;
        UserDefaults defaults(path);
        EXPECT_TRUE(defaults.persistentValues().isEmpty());
        EXPECT_TRUE(defaults.isPersisting());
        EXPECT_TRUE(log.contains("com.hethan.vossel.settings", QtWarningMsg, u"kept as"));

        const QStringList aside = corruptCopies(dir.path());
        ASSERT_EQ(aside.size(), 1);
        EXPECT_EQ(readFile(dir.filePath(aside.first())), bytes);

        // Saving starts a new file at the original path and leaves the copy set aside unchanged,
        // byte for byte.
        defaults.set("fresh", true);
        EXPECT_EQ(UserDefaults(path).object("fresh"), PlistValue(true));
        EXPECT_EQ(readFile(dir.filePath(aside.first())), bytes);
    }
}

TEST(UserDefaultsTest, TwoDamagedFilesInARowAreBothKept) {
    QTemporaryDir dir;
    const QString path = dir.filePath("defaults.plist");
    const test::LogCapture quiet;
    writeFile(path, "first damage");
    { UserDefaults defaults(path); }
    // The first store has moved the first file away by now, so this creates a new one. Its copy
    // needs a name of its own, or it would replace the earlier copy.
    writeFile(path, "second damage");
    { UserDefaults defaults(path); }
    QStringList contents;
    for (const QString& name : corruptCopies(dir.path())) {
        contents.append(QString::fromLatin1(readFile(dir.filePath(name))));
    }
    // Sorted by content, so the result does not depend on how the copies are named.
    contents.sort();
    EXPECT_EQ(contents, (QStringList{"first damage", "second damage"}));
}

TEST(UserDefaultsTest, DamagedFileThatCannotBeMovedIsNeverOverwritten) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "file permissions do not bind the superuser";
    }
    QTemporaryDir dir;
    const QString folder = dir.filePath("locked");
    const QString path = folder + "/defaults.plist";
    writeFile(path, "damaged");
    // Without write permission on the folder its files cannot be renamed, nor new ones created,
    // while the damaged file can still be read.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);

    test::LogCapture log;
    UserDefaults defaults(path);
    EXPECT_FALSE(defaults.isPersisting());
    EXPECT_TRUE(log.contains("com.hethan.vossel.settings", QtCriticalMsg, u"nor moved aside"));
    // With saving switched off the store goes on working in memory.
    defaults.set("key", 1);
    EXPECT_EQ(defaults.object("key"), PlistValue(1));
    // Write permission has to come back so that the temporary folder can be deleted at the end.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(readFile(path), "damaged");
}

TEST(UserDefaultsTest, ChangesAreAnnouncedByKey) {
    TemporaryDefaults temp;
    QStringList announced;
    QObject::connect(&temp.defaults(), &UserDefaults::changed,
                     [&](const QString& key) { announced.append(key); });
    temp->set("a", 1);
    temp->remove("a");
    temp->remove("never stored");
    temp->registerDefaults({{"b", true}});
    // Setting and removing a stored key announce it once each, and registering a default announces
    // its key too. Removing a key that was not stored announces nothing.
    EXPECT_EQ(announced, (QStringList{"a", "a", "b"}));
}

TEST(UserDefaultsTest, ReadersOnOtherThreadsSeeWholeValuesInOrder) {
    TemporaryDefaults temp;
    UserDefaults& defaults = temp.defaults();
    // Has to come before the readers start, because a missing value counts as a failure for them.
    defaults.set("counter", 0);
    constexpr int lastValue = 100;
    std::atomic<bool> failed = false;
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i) {
        readers.emplace_back([&] {
            qint64 seen = 0;
            while (seen < lastValue) {
                const std::optional<PlistValue> value = defaults.object("counter");
                const std::optional<qint64> n = value ? value->asInteger() : std::nullopt;
                // Skipped values are fine, going back is not: 3 followed by 7 passes, 7 followed
                // by 3 fails.
                if (!n || *n < seen) {
                    failed = true;
                    return;
                }
                seen = *n;
            }
        });
    }
    // The readers loop until they have seen the last value, so this loop must reach it or the
    // joins below would wait forever.
    for (int i = 1; i <= lastValue; ++i) {
        defaults.set("counter", i);
    }
    for (std::thread& reader : readers) {
        reader.join();
    }
    EXPECT_FALSE(failed);
}

} // namespace
} // namespace tazel
