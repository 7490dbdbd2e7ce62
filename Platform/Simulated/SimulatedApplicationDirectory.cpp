/*
 * Keeps installed applications and the entry paths that name them in two separate maps, so a path
 * can name an identifier that is not installed.
 */
#include "Platform/Simulated/SimulatedApplicationDirectory.h"

namespace tazel {

std::optional<LocatedApplication> SimulatedApplicationDirectory::locate(const QString& identifier) const {
    // Counted before the search, so a failed look-up counts as well.
    ++lookups_[identifier];
    const auto found = installed_.find(identifier);
    if (found == installed_.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::optional<QString> SimulatedApplicationDirectory::identifier(const QString& entryPath) const {
    const auto found = entries_.find(entryPath);
    if (found == entries_.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::vector<InstalledApplication> SimulatedApplicationDirectory::installed() const {
    std::vector<InstalledApplication> all;
    for (const auto& [identifier, application] : installed_) {
        all.push_back({identifier, application});
    }
    return all;
}

void SimulatedApplicationDirectory::install(const QString& identifier, LocatedApplication application) {
    // The path must be read before the next line moves the application away.
    entries_[application.path] = identifier;
    installed_[identifier] = std::move(application);
}

void SimulatedApplicationDirectory::uninstall(const QString& identifier) {
    // Entries stay, so the path still names the identifier while locate finds nothing.
    installed_.erase(identifier);
}

void SimulatedApplicationDirectory::addEntry(const QString& entryPath, const QString& identifier) {
    entries_[entryPath] = identifier;
}

int SimulatedApplicationDirectory::lookups(const QString& identifier) const {
    // Uses find, so asking about an identifier never looked up adds no zero entry.
    const auto found = lookups_.find(identifier);
    return found == lookups_.end() ? 0 : found->second;
}

} // namespace tazel
