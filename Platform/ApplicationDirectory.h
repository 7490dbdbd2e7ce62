#pragma once

#include <QImage>
#include <QString>

#include <optional>
#include <vector>

namespace tazel {

// An installed application as the desktop lists it.
struct LocatedApplication {
    QString path;        // its desktop entry
    QString displayName; // its name in the user's language
    QImage icon;         // read from an absolute icon path, when the entry gives one that decodes
    QString iconName;    // the icon theme's name for it, when the entry gives a name
};

// An installed application under its identifier.
struct InstalledApplication {
    QString identifier;
    LocatedApplication application;
};

// Finds installed applications by identifier (on this desktop, the desktop-file ID without
// ".desktop"). Used on the main thread.
class ApplicationDirectory {
public:
    virtual ~ApplicationDirectory() = default;

    // The application installed under `identifier`, or none when nothing (visible) is installed
    // under it or the identifier is not a valid desktop-file ID.
    virtual std::optional<LocatedApplication> locate(const QString& identifier) const = 0;
    // The identifier of the application whose desktop entry is at `entryPath`; none when the file
    // is not an application entry.
    virtual std::optional<QString> identifier(const QString& entryPath) const = 0;
    // Every application the desktop's menus offer, once per identifier (as `locate` finds it), in
    // no particular order.
    virtual std::vector<InstalledApplication> installed() const = 0;
};

} // namespace tazel
