#pragma once

#include "Platform/UserDefaults.h"

#include <QTemporaryDir>

#include <memory>

namespace tazel::test {

// A user defaults object of its own over a file in a fresh temporary folder.
class TemporaryDefaults {
public:
    TemporaryDefaults();

    UserDefaults& defaults() { return *defaults_; }
    UserDefaults* operator->() { return defaults_.get(); }
    QString filePath() const;
    QString folder() const { return dir_.path(); }
    // Drops the object and builds a new one over the same file, as a relaunch does.
    UserDefaults& reopen();

private:
    QTemporaryDir dir_;
    std::unique_ptr<UserDefaults> defaults_;
};

} // namespace tazel::test
