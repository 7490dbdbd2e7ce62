#pragma once

#include "TazelKit/Support/Published.h"

#include <QIcon>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <vector>

namespace tazel {

class AppPolicyStore;
class ApplicationDirectory;
class Workspace;

// The applications the Apps pane offers: ordinary applications running now, the identifiers the
// policy store knows and those with a writing-mode override, each resolved to a title, an icon and
// whether it is installed, sorted by title; never this program itself (its process or its
// identifiers), which has nothing to configure. An application found once keeps its title and icon for
// the catalogue's life; one that was not found is looked up again at every refresh. Main thread.
class SettingsAppCatalog {
public:
    struct Entry {
        QString id; // the application's identifier
        QString title;
        QIcon icon; // null when the application was not found
        bool installed = false;
    };

    SettingsAppCatalog(Workspace& workspace, const ApplicationDirectory& applications);
    SettingsAppCatalog(const SettingsAppCatalog&) = delete;
    SettingsAppCatalog& operator=(const SettingsAppCatalog&) = delete;

    // Assigned once per refresh, also when nothing changed.
    const Published<std::vector<Entry>>& entries() const { return entries_; }

    // Rebuilds the entries; `modeIDs` are the identifiers with a writing-mode override.
    void refresh(const AppPolicyStore& policies, const QStringList& modeIDs);

    // Every installed application the desktop's menus offer, with its title and icon as an entry
    // has them, sorted by title, this program left out: what "Add app…" offers. Read anew at each
    // call.
    std::vector<Entry> installedApplications() const;

    // An installed application's title: its display name without any ".app".
    static QString title(const QString& displayName);
    // The title of an identifier that names nothing installed: its last non-empty dot-separated
    // piece, or the whole identifier when there is none.
    static QString titleFromIdentifier(const QString& identifier);

private:
    const Entry& resolve(const QString& identifier);

    Workspace& workspace_;
    const ApplicationDirectory& applications_;
    Published<std::vector<Entry>> entries_{{}};
    std::map<QString, Entry> cache_;
};

} // namespace tazel
