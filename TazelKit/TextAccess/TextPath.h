#pragma once

#include <QString>

#include <optional>

namespace tazel {

// Which of the two access paths produced a capture.
enum class TextPath { ax, pasteboard };

namespace TextPathCoding {
// The raw value ("ax", "pasteboard"), also the JSON form.
QString rawValue(TextPath path);
// The path of a raw value; nothing for any other string, letter case included.
std::optional<TextPath> fromRawValue(const QString& raw);
} // namespace TextPathCoding

} // namespace tazel
