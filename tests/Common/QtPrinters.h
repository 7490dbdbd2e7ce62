#pragma once

#include <QString>

#include <ostream>

// GoogleTest prints a QString in a failure message as its UTF-8 text instead of its bytes.
// QString lives in the global namespace, so its printer must too.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
