#include "App/SettingsWindow/SettingsAppCatalog.h"

#include "Platform/ApplicationDirectory.h"
#include "Platform/Workspace.h"
#include "TazelKit/Support/Bundle.h"
#include "TazelKit/Support/DesktopApplicationIds.h"
#include "TazelKit/TextAccess/AppPolicyStore.h"

#include <QCollator>
#include <QPixmap>
#include <QSet>

#include <algorithm>

namespace tazel {

SettingsAppCatalog::SettingsAppCatalog(Workspace& workspace, const ApplicationDirectory& applications)
    : workspace_(workspace)
    , applications_(applications) {
}

QString SettingsAppCatalog::title(const QString& displayName) {
    return QString(displayName).remove(QStringLiteral(".app"), Qt::CaseSensitive);
}

QString SettingsAppCatalog::titleFromIdentifier(const QString& identifier) {
    const QStringList pieces = identifier.split(u'.', Qt::SkipEmptyParts);
    return pieces.isEmpty() ? identifier : pieces.last();
}

namespace {

// This program's own identifiers: its desktop entry's, and the one its windows give it when it
// runs without an installed entry. The program never works in its own windows, so it is never
// offered for settings.
bool isThisProgram(const QString& identifier) {
    return identifier == QLatin1String(Bundle::identifier) || identifier == DesktopApplicationIds::tazel;
}

SettingsAppCatalog::Entry installedEntry(const QString& identifier, const LocatedApplication& located) {
    SettingsAppCatalog::Entry entry{identifier, SettingsAppCatalog::title(located.displayName), {}, true};
    if (!located.icon.isNull()) {
        entry.icon = QIcon(QPixmap::fromImage(located.icon));
    } else if (!located.iconName.isEmpty()) {
        entry.icon = QIcon::fromTheme(located.iconName);
    }
    return entry;
}

void sortByTitle(std::vector<SettingsAppCatalog::Entry>& entries) {
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(entries.begin(), entries.end(),
                     [&](const auto& a, const auto& b) { return collator.compare(a.title, b.title) < 0; });
}

} // namespace

const SettingsAppCatalog::Entry& SettingsAppCatalog::resolve(const QString& identifier) {
    const auto cached = cache_.find(identifier);
    if (cached != cache_.end() && cached->second.installed) {
        return cached->second;
    }
    const auto located = applications_.locate(identifier);
    Entry entry = located ? installedEntry(identifier, *located)
                          : Entry{identifier, titleFromIdentifier(identifier), {}, false};
    return cache_.insert_or_assign(identifier, std::move(entry)).first->second;
}

std::vector<SettingsAppCatalog::Entry> SettingsAppCatalog::installedApplications() const {
    std::vector<Entry> entries;
    for (const InstalledApplication& installed : applications_.installed()) {
        if (isThisProgram(installed.identifier)) {
            continue;
        }
        entries.push_back(installedEntry(installed.identifier, installed.application));
    }
    sortByTitle(entries);
    return entries;
}

void SettingsAppCatalog::refresh(const AppPolicyStore& policies, const QStringList& modeIDs) {
    QStringList running;
    for (const AppRef& app : workspace_.runningApplications()) {
        if (app->activationPolicy() != RunningApplication::ActivationPolicy::regular ||
            app->processIdentifier() == workspace_.currentProcessId()) {
            continue;
        }
        if (const auto identifier = app->bundleIdentifier()) {
            running << *identifier;
        }
    }
    const QSet<QString> runningSet(running.begin(), running.end());
    const QSet<QString> modeSet(modeIDs.begin(), modeIDs.end());
    const auto& overrides = policies.overrides.value();

    QSet<QString> seen;
    std::vector<Entry> visible;
    for (const QStringList& source : {policies.knownBundleIDs(), running, modeIDs}) {
        for (const QString& identifier : source) {
            if (seen.contains(identifier) || isThisProgram(identifier)) {
                continue;
            }
            seen.insert(identifier);
            const Entry& entry = resolve(identifier);
            if (entry.installed || overrides.contains(identifier) || modeSet.contains(identifier) ||
                runningSet.contains(identifier)) {
                visible.push_back(entry);
            }
        }
    }
    sortByTitle(visible);
    entries_.set(std::move(visible));
}

} // namespace tazel
