#include "tests/Common/TemporaryDefaults.h"

namespace tazel::test {

namespace {

const QString fileName = QStringLiteral("com.hethan.vossel.plist");

} // namespace

TemporaryDefaults::TemporaryDefaults() : m_defaults(std::make_unique<UserDefaults>(filePath())) {
}

QString TemporaryDefaults::filePath() const {
    return m_dir.filePath(fileName);
}

UserDefaults& TemporaryDefaults::reopen() {
    m_defaults.reset();
    m_defaults = std::make_unique<UserDefaults>(filePath());
    return *m_defaults;
}

ScopedStandardDefaults::ScopedStandardDefaults() : m_previousPath(UserDefaults::standard().filePath()) {
    UserDefaults::standard().resetToFile(filePath());
}

ScopedStandardDefaults::~ScopedStandardDefaults() {
    UserDefaults::standard().resetToFile(m_previousPath);
}

QString ScopedStandardDefaults::filePath() const {
    return m_dir.filePath(fileName);
}

} // namespace tazel::test
