#pragma once

#include <QString>

#include <vector>

// User-perceived characters (extended grapheme clusters, by ICU's rules), as the program counts
// every limit stated in characters: an emoji with skin tone or a family emoji is one character.
namespace tazel::Characters {

// The number of characters in `text`.
qsizetype count(const QString& text);

// The first `limit` characters of `text` (all of it when it has no more).
QString prefix(const QString& text, qsizetype limit);

// The characters of `text`, in order.
std::vector<QString> split(const QString& text);

} // namespace tazel::Characters
