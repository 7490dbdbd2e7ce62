#pragma once

#include <QLocale>
#include <QString>

namespace tazel::test {

// The locale the program runs in, set for the life of the object as a user's locale would be
// ("sr_Latn_RS"), and put back afterwards.
class ScopedDefaultLocale {
public:
    explicit ScopedDefaultLocale(const QString& name) { QLocale::setDefault(QLocale(name)); }
    ~ScopedDefaultLocale() { QLocale::setDefault(previous_); }
    ScopedDefaultLocale(const ScopedDefaultLocale&) = delete;
    ScopedDefaultLocale& operator=(const ScopedDefaultLocale&) = delete;

private:
    const QLocale previous_;
};

} // namespace tazel::test
