#pragma once

#include <QString>
#include <QStringList>

#include <map>
#include <optional>

namespace tazel {

// The desktop entries (".desktop" files) installed for applications, and how a window is matched
// to one. On this desktop an application's identifier (the bundle identifier elsewhere) is its
// desktop-file ID without the ".desktop" suffix: the path below an "applications" folder with
// sub-folders joined by "-" ("org.gnome.TextEditor", "kde-konsole").
class DesktopEntries {
public:
    struct Entry {
        QString name; // in the user's language where the entry has it
        QString startupWMClass;
        bool visible = true; // an application entry, not hidden
    };

    // The entries of the "applications" folders, earlier folders winning (XDG order: data home,
    // then data dirs; XdgApplicationDirectory::applicationFolders).
    static DesktopEntries load(const QStringList& applicationFolders);

    DesktopEntries() = default;
    explicit DesktopEntries(std::map<QString, Entry> entries) : entries_(std::move(entries)) {}

    // The identifier of a window's application: its GTK application ID where it has one, else
    // the entry whose StartupWMClass is the window's WM_CLASS class or instance, else the entry
    // whose identifier (or its last dot-separated part) is one of them, ignoring case, else the
    // WM_CLASS instance itself. Nothing without any of these.
    std::optional<QString> identify(const QString& gtkApplicationId, const QString& wmInstance,
                                    const QString& wmClass) const;

    const Entry* entry(const QString& identifier) const;

private:
    std::map<QString, Entry> entries_;
};

} // namespace tazel
