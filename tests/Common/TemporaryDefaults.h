#pragma once

#include "Platform/UserDefaults.h"

#include <QTemporaryDir>

#include <memory>

namespace tazel::test {

// A user defaults object of its own over a file in a fresh temporary folder.
class TemporaryDefaults {
public:
    TemporaryDefaults();

    UserDefaults& defaults() { return *m_defaults; }
    UserDefaults* operator->() { return m_defaults.get(); }
    QString filePath() const;
    QString folder() const { return m_dir.path(); }
    // Drops the object and builds a new one over the same file, as a relaunch does.
    UserDefaults& reopen();

private:
    QTemporaryDir m_dir;
    std::unique_ptr<UserDefaults> m_defaults;
};

// Points the shared `UserDefaults::standard()` at an empty file in a fresh temporary folder for
// as long as it lives (both layers start empty), then back to the file it used before.
class ScopedStandardDefaults {
public:
    ScopedStandardDefaults();
    ScopedStandardDefaults(const ScopedStandardDefaults&) = delete;
    ScopedStandardDefaults& operator=(const ScopedStandardDefaults&) = delete;
    ~ScopedStandardDefaults();

    UserDefaults& defaults() { return UserDefaults::standard(); }
    QString filePath() const;

private:
    QTemporaryDir m_dir;
    QString m_previousPath;
};

} // namespace tazel::test
