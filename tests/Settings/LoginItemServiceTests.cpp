/*
 * Checks login-item registration through a desktop entry file in an autostart folder, with real
 * files under a temporary directory. Tests hand the service a folder and a program path, switch it
 * on or off, then compare its reported status with the file on disk. In the other direction they
 * write an entry by hand and see how the service reads it. The remaining cases cover failures,
 * which programs may register by default, and how the folder is derived from the configuration and
 * home paths.
 */
#include "TazelKit/Settings/LoginItemService.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace tazel {
namespace {

using Status = LoginItemService::Status;

// Each test gets its own temporary directory, removed with the fixture. The autostart folder
// inside it does not exist at first, so a test starts without an entry.
class XdgAutostart : public ::testing::Test {
protected:
    QTemporaryDir config;
    QString autostart() const { return config.path() + u"/autostart"_qs; }
    QString entryPath() const { return autostart() + u"/tazel.desktop"_qs; }

    // A missing or unreadable file gives an empty array, so content checks on it fail instead of
    // crashing.
    QByteArray entry() const {
        QFile file(entryPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The assertion leaves only this helper, not the calling test. The file is flushed and closed
    // when it goes out of scope, before the caller asks for the status.
    void writeEntry(const QByteArray& contents) const {
        QDir().mkpath(autostart());
        QFile file(entryPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }
};

TEST_F(XdgAutostart, EnablingWritesTheEntryAndDisablingRemovesIt) {
    const LoginItemService service = LoginItemService::xdgAutostart(autostart(), u"/opt/tazel/bin/tazel"_qs);
    // The folder itself is still missing here: that must read as not registered, and enabling has
    // to create it.
    EXPECT_EQ(service.status(), Status::notRegistered);

    service.setEnabled(true);
    EXPECT_EQ(service.status(), Status::enabled);
    const QByteArray contents = entry();
    EXPECT_TRUE(contents.startsWith("[Desktop Entry]\n")) << contents.toStdString();
    EXPECT_TRUE(contents.contains("\nExec=\"/opt/tazel/bin/tazel\"\n")) << contents.toStdString();
    EXPECT_TRUE(contents.contains("\nType=Application\n"));
    EXPECT_TRUE(contents.contains("\nIcon=com.hethan.vossel\n"));

    // Enabling again rewrites the same entry; disabling twice is no error.
    service.setEnabled(true);
    EXPECT_EQ(entry(), contents);
    service.setEnabled(false);
    EXPECT_EQ(service.status(), Status::notRegistered);
    EXPECT_FALSE(QFile::exists(entryPath()));
    EXPECT_NO_THROW(service.setEnabled(false));
}

TEST_F(XdgAutostart, EntryHiddenByTheDesktopCountsAsNotRegistered) {
    const LoginItemService service = LoginItemService::xdgAutostart(autostart(), u"/usr/bin/tazel"_qs);
    const struct {
        const char* contents;
        Status expected;
    } rows[] = {
        {"[Desktop Entry]\nType=Application\nExec=tazel\n", Status::enabled},
        {"[Desktop Entry]\nExec=tazel\nHidden=true\n", Status::notRegistered},
        {"[Desktop Entry]\nExec=tazel\nX-GNOME-Autostart-enabled=false\n", Status::notRegistered},
        {"[Desktop Entry]\nExec=tazel\n[Desktop Action x]\nHidden=true\n", Status::enabled},
    };
    // Opening for writing truncates, so each row replaces the last, and the one service must
    // reread the file every time. In the last row Hidden belongs to another group and must not
    // count.
    for (const auto& row : rows) {
        writeEntry(row.contents);
        EXPECT_EQ(service.status(), row.expected) << row.contents;
    }
}

TEST_F(XdgAutostart, ProgramPathIsQuotedAsOneArgument) {
    // One backslash in the path becomes two by quoting and four by string escaping, while a quote
    // or dollar sign ends up behind two.
    const LoginItemService service =
        LoginItemService::xdgAutostart(autostart(), u"/home/a b/$x \"q\" 100%/back\\slash"_qs);
    service.setEnabled(true);
    // Quote escapes, then the string-value escape doubles every backslash; "%" is doubled.
    EXPECT_TRUE(entry().contains(R"(Exec="/home/a b/\\$x \\"q\\" 100%%/back\\\\slash")"))
        << entry().toStdString();

    // A line break would end the Exec value and start a new key. Constructing the service is
    // accepted; enabling it throws.
    const LoginItemService unsafe = LoginItemService::xdgAutostart(autostart(), u"/tmp/x\nExec=evil"_qs);
    EXPECT_THROW(unsafe.setEnabled(true), LoginItemService::ChangeError);
}

TEST_F(XdgAutostart, FailuresThrow) {
    // The autostart folder cannot be made: a file stands in its place.
    QFile blocker(autostart());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const LoginItemService service = LoginItemService::xdgAutostart(autostart(), u"/usr/bin/tazel"_qs);
    EXPECT_THROW(service.setEnabled(true), LoginItemService::ChangeError);
    EXPECT_EQ(service.status(), Status::notRegistered);
}

// The default registers only a program that runs from its installed prefix; a build tree's
// program would otherwise be started at every login, long after that build is gone.
TEST_F(XdgAutostart, OnlyAnInstalledProgramRegistersByDefault) {
    const QString prefix = config.path() + u"/prefix"_qs;
    ASSERT_TRUE(QDir().mkpath(prefix + u"/bin"_qs));
    ASSERT_TRUE(QDir().mkpath(prefix + u"/share/applications"_qs));
    QFile entry(prefix + u"/share/applications/com.hethan.vossel.desktop"_qs);
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nName=Tazel\nExec=tazel\n");
    entry.close();

    // No program file is ever created, so the answer rests on the path and the installed desktop
    // entry. The fourth row shares the prefix but is outside bin.
    const struct {
        QString program;
        bool registers;
    } rows[] = {
        {prefix + u"/bin/tazel"_qs, true},
        {prefix + u"/bin/../bin/tazel"_qs, true},
        {config.path() + u"/build/App/tazel"_qs, false},
        {prefix + u"/App/tazel"_qs, false},
        {u"bin/tazel"_qs, false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(LoginItemService::xdgAutostart(autostart(), row.program).canRegisterDefault(),
                  row.registers)
            << row.program.toStdString();
    }
}

// Both paths are passed as arguments, so the test leaves the process environment alone.
TEST(LoginItemService, AutostartFolderHonoursXdgConfigHome) {
    EXPECT_EQ(LoginItemService::autostartDirectory(u"/cfg"_qs, u"/home/u"_qs), u"/cfg/autostart"_qs);
    EXPECT_EQ(LoginItemService::autostartDirectory(u"/cfg/"_qs, u"/home/u"_qs), u"/cfg/autostart"_qs);
    EXPECT_EQ(LoginItemService::autostartDirectory(QString(), u"/home/u"_qs),
              u"/home/u/.config/autostart"_qs);
    // A relative value is invalid by the base-directory rules and is ignored.
    EXPECT_EQ(LoginItemService::autostartDirectory(u"cfg"_qs, u"/home/u"_qs),
              u"/home/u/.config/autostart"_qs);
}

} // namespace
} // namespace tazel
