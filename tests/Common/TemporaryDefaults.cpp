/*
 * Keeps user defaults in a property list inside a temporary folder and can load them afresh from
 * that same path.
 */
#include "tests/Common/TemporaryDefaults.h"

namespace tazel::test {

namespace {

const QString fileName = QStringLiteral("com.hethan.vossel.plist");

} // namespace

TemporaryDefaults::TemporaryDefaults() : defaults_(std::make_unique<UserDefaults>(filePath())) {
}

QString TemporaryDefaults::filePath() const {
    return dir_.filePath(fileName);
}

UserDefaults& TemporaryDefaults::reopen() {
    // The old object is gone before the new one opens the file. References taken from defaults()
    // earlier dangle from here on.
    defaults_.reset();
    defaults_ = std::make_unique<UserDefaults>(filePath());
    return *defaults_;
}

} // namespace tazel::test
