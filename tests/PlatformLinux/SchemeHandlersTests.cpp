/*
 * Checks whether some installed application takes links of a given scheme, judged by the MimeType
 * lines of desktop entries. Each test writes entries into a temporary user folder and system
 * folder and asks again after each change, so the answers must come from the files as they are at
 * that moment.
 */
#include "Platform/Linux/SchemeHandlers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tazel {
namespace {

// Two application folders (the user's first) with the entries a case writes.
class SchemeHandlersTest : public ::testing::Test {
protected:
    // Creates missing parent folders, so a relative path may name a subfolder; writing the same
    // path again replaces the file.
    void write(const QString& folder, const QString& relativePath, const QByteArray& contents) {
        const QString path = folder + u'/' + relativePath;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }
    // The extra lines land in the same group after MimeType, so each must bring its own line end.
    static QByteArray entry(const QByteArray& mimeTypes, const QByteArray& extra = {}) {
        return "[Desktop Entry]\nType=Application\nName=Mail\nExec=mail %u\nMimeType=" + mimeTypes + "\n" +
               extra;
    }
    bool mailHandled() const { return SchemeHandlers::exist(QStringLiteral("mailto"), {user, system}); }

    // Must stay declared before the two paths, which are initialised from it in declaration order.
    QTemporaryDir root;
    QString user = root.filePath(QStringLiteral("home/applications"));
    QString system = root.filePath(QStringLiteral("usr/applications"));
};

TEST_F(SchemeHandlersTest, AMailApplicationIsAVisibleEntryThatListsTheScheme) {
    EXPECT_FALSE(mailHandled()); // no folders at all
    write(system, "org.gnome.TextEditor.desktop", entry("text/plain;"));
    write(system, "firefox.desktop", entry("text/html;x-scheme-handler/http;x-scheme-handler/https;"));
    EXPECT_FALSE(mailHandled());
    EXPECT_TRUE(SchemeHandlers::exist(QStringLiteral("https"), {user, system}));

    // Found although it lies in a subfolder and its MIME type is written in mixed case.
    write(system, "mozilla/thunderbird.desktop", entry("message/rfc822;X-Scheme-Handler/Mailto;"));
    EXPECT_TRUE(mailHandled());
    EXPECT_FALSE(SchemeHandlers::exist(QString(), {user, system}));
}

TEST_F(SchemeHandlersTest, HiddenOrOverriddenEntriesTakeNoLinks) {
    write(system, "thunderbird.desktop", entry("x-scheme-handler/mailto;", "NoDisplay=true\n"));
    EXPECT_TRUE(mailHandled()); // kept from menus, still an application
    // The user's entry of the same ID hides the system's.
    write(user, "thunderbird.desktop", entry("x-scheme-handler/mailto;", "Hidden=true\n"));
    EXPECT_FALSE(mailHandled());
    // The user's entry replaces the system's whole: MIME types of the two are not merged, even
    // when neither is hidden.
    write(user, "thunderbird.desktop", entry("text/plain;"));
    EXPECT_FALSE(mailHandled());
    write(system, "links.desktop",
          "[Desktop Entry]\nType=Link\nURL=mailto:a@b\nMimeType=x-scheme-handler/mailto;\n");
    EXPECT_FALSE(mailHandled());
}

} // namespace
} // namespace tazel
