#pragma once

#include "Platform/PlistValue.h"

#include <QByteArray>

#include <optional>

// Reading and writing property-list documents (XML or binary) whose root is a dictionary.
namespace tazel::PropertyListFile {

// The dictionary of an XML property-list document, or nothing when the bytes are not one (binary
// property lists included: the program writes XML only), are not valid UTF-8 or hold a NUL
// character, its root is not a dictionary, it nests deeper than `maximumDepth`, or it holds a value
// this program cannot keep (a keyed-archive reference).
std::optional<PlistValue::Dictionary> decode(const QByteArray& bytes);

// The XML property-list document of a dictionary. Dates keep whole seconds only, as XML
// property lists do.
QByteArray encode(const PlistValue::Dictionary& dictionary);

inline constexpr int maximumDepth = 256;

} // namespace tazel::PropertyListFile
