#pragma once

#include "Platform/ApplicationDirectory.h"

#include <map>

namespace tazel {

// Installed applications held in memory: what `locate` finds, and which desktop entries name an
// application. Counts the look-ups, so tests can see what was asked again.
class SimulatedApplicationDirectory final : public ApplicationDirectory {
public:
    std::optional<LocatedApplication> locate(const QString& identifier) const override;
    std::optional<QString> identifier(const QString& entryPath) const override;
    std::vector<InstalledApplication> installed() const override;

    // Installs (or replaces) an application; its entry path names it for `identifier`.
    void install(const QString& identifier, LocatedApplication application);
    void uninstall(const QString& identifier);
    // Makes `entryPath` a file that names this identifier (without installing anything).
    void addEntry(const QString& entryPath, const QString& identifier);

    int lookups(const QString& identifier) const;

private:
    std::map<QString, LocatedApplication> installed_;
    std::map<QString, QString> entries_;
    mutable std::map<QString, int> lookups_;
};

} // namespace tazel
