/*
 * Turns property-list bytes into PlistValue trees and back by way of the node trees of libplist.
 * Reading goes from decode, which screens and parses the bytes, to fromNode, which copies the
 * parsed tree recursively; writing goes from encode to toNode, which builds a tree for the
 * serializer. One unusable value anywhere makes the whole read yield nothing, so callers do not
 * see a partly filled dictionary. The library hands out plain C allocations, so roots and strings
 * go into owning pointers at once and early returns release them.
 */
#include "Platform/PropertyListFile.h"

#include <QStringDecoder>

#include <plist/plist.h>

#include <cstdlib>
#include <limits>
#include <memory>

namespace tazel::PropertyListFile {

namespace {

// Freeing a node frees its descendants too, so only a root may be held this way; the child nodes
// met while walking a tree are borrowed.
struct PlistFree {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

struct MallocFree {
    void operator()(char* p) const { std::free(p); }
};
using MallocString = std::unique_ptr<char, MallocFree>;

// Property-list dates count seconds from the start of 2001 (UTC).
constexpr qint64 referenceDateOffset = 978307200;

// The root has depth 0 and each container adds one, so a node at depth 256 is still converted and
// one at 257 fails the document. Scalars count as well: a string inside an array at depth 256 is
// already too deep. The limit bounds the recursion on the stack.
std::optional<PlistValue> fromNode(plist_t node, int depth) {
    if (depth > maximumDepth) {
        return std::nullopt;
    }
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return PlistValue(value != 0);
    }
    case PLIST_UINT: {
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        // The 64 bits are kept and read as signed, so 18446744073709551615 becomes -1; toNode
        // makes the opposite cast.
        return PlistValue(static_cast<qint64>(value));
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return PlistValue(value);
    }
    case PLIST_STRING: {
        uint64_t length = 0;
        const char* value = plist_get_string_ptr(node, &length);
        if (value == nullptr || length > static_cast<uint64_t>(std::numeric_limits<qsizetype>::max())) {
            return std::nullopt;
        }
        return PlistValue(QString::fromUtf8(value, static_cast<qsizetype>(length)));
    }
    case PLIST_DATA: {
        uint64_t length = 0;
        const char* value = plist_get_data_ptr(node, &length);
        if (length > static_cast<uint64_t>(std::numeric_limits<qsizetype>::max())) {
            return std::nullopt;
        }
        // Missing data counts as empty, not as a failure, unlike a missing string above. The empty
        // literal keeps the array non-null.
        return PlistValue(
            QByteArray(value != nullptr ? value : "", value != nullptr ? static_cast<qsizetype>(length) : 0));
    }
    case PLIST_DATE: {
        int32_t seconds = 0;
        int32_t microseconds = 0;
        plist_get_date_val(node, &seconds, &microseconds);
        // The offset is 64 bits wide, so the sum and the product are too. For example, 10 seconds
        // and 500000 microseconds give 978307210 * 1000 + 500 = 978307210500.
        const qint64 ms = (referenceDateOffset + seconds) * 1000 + microseconds / 1000;
        return PlistValue(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC));
    }
    case PLIST_ARRAY: {
        PlistValue::Array array;
        const uint32_t size = plist_array_get_size(node);
        array.reserve(size);
        for (uint32_t i = 0; i < size; ++i) {
            std::optional<PlistValue> element = fromNode(plist_array_get_item(node, i), depth + 1);
            if (!element) {
                return std::nullopt;
            }
            array.append(std::move(*element));
        }
        return PlistValue(std::move(array));
    }
    case PLIST_DICT: {
        PlistValue::Dictionary dictionary;
        plist_dict_iter iter = nullptr;
        plist_dict_new_iter(node, &iter);
        bool ok = true;
        for (;;) {
            char* rawKey = nullptr;
            plist_t item = nullptr;
            plist_dict_next_item(node, iter, &rawKey, &item);
            // The library allocates a copy of the key for each item; owning it before the checks
            // frees it on either break as well.
            const MallocString key(rawKey);
            if (item == nullptr) {
                break;
            }
            std::optional<PlistValue> value = fromNode(item, depth + 1);
            if (!value || !key) {
                // Leaves the loop instead of returning, so that the iterator below is released on
                // failure too.
                ok = false;
                break;
            }
            dictionary.insert(QString::fromUtf8(key.get()), std::move(*value));
        }
        std::free(iter);
        if (!ok) {
            return std::nullopt;
        }
        return PlistValue(std::move(dictionary));
    }
    default:
        return std::nullopt;
    }
}

// Gives a new node that the caller owns. Appending or setting a child passes it to its container,
// so freeing the root is enough. The unchecked dereferences rely on the switch having matched the
// stored type.
plist_t toNode(const PlistValue& value) {
    using Type = PlistValue::Type;
    switch (value.type()) {
    case Type::Boolean:
        return plist_new_bool(*value.asBool() ? 1 : 0);
    case Type::Integer:
        return plist_new_uint(static_cast<uint64_t>(*value.asInteger()));
    case Type::Real:
        return plist_new_real(*value.asReal());
    case Type::String:
        return plist_new_string(value.asString()->toUtf8().constData());
    case Type::Data: {
        const QByteArray data = *value.asData();
        return plist_new_data(data.constData(), static_cast<uint64_t>(data.size()));
    }
    case Type::Date: {
        const qint64 ms = value.asDate()->toMSecsSinceEpoch() - referenceDateOffset * 1000;
        // Rounds down rather than toward zero, so the fraction is never negative. For -1500 ms:
        // -((1500 + 999) / 1000) is -2 seconds, and (-1500 + 2000) * 1000 leaves 500000
        // microseconds. Exactly -1000 ms gives -1 and 0.
        const qint64 seconds = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
        const qint64 micro = (ms - seconds * 1000) * 1000;
        return plist_new_date(static_cast<int32_t>(seconds), static_cast<int32_t>(micro));
    }
    case Type::Array: {
        plist_t array = plist_new_array();
        for (const PlistValue& element : *value.asArray()) {
            plist_array_append_item(array, toNode(element));
        }
        return array;
    }
    case Type::Dictionary: {
        plist_t dictionary = plist_new_dict();
        const PlistValue::Dictionary& source = *value.asDictionary();
        for (auto it = source.cbegin(); it != source.cend(); ++it) {
            plist_dict_set_item(dictionary, it.key().toUtf8().constData(), toNode(it.value()));
        }
        return dictionary;
    }
    }
    return plist_new_string("");
}

// Only XML documents in valid UTF-8 without NUL characters reach the parser: the parser's
// getters abort the process on strings whose length disagrees with their text (embedded NULs,
// from binary property lists or malformed bytes), and this program writes XML only.
bool isCleanXml(const QByteArray& bytes) {
    // A byte order mark and leading blanks may precede the first tag. A binary list begins with
    // "bplist", so its first letter already fails the test for "<".
    qsizetype start = bytes.startsWith("\xef\xbb\xbf") ? 3 : 0;
    while (start < bytes.size() && QChar::isSpace(static_cast<uchar>(bytes[start]))) {
        ++start;
    }
    if (start >= bytes.size() || bytes[start] != '<' || bytes.contains('\0')) {
        return false;
    }
    // Stateless makes a multi-byte sequence cut off at the end an error; a stateful decoder would
    // hold it back and wait for more input.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(bytes); // decoding happens on conversion to a string
    return !decoder.hasError();
}

} // namespace

std::optional<PlistValue::Dictionary> decode(const QByteArray& bytes) {
    // The parser takes a 32-bit length, so larger input is refused before the cast below could
    // shorten it.
    if (bytes.isEmpty() || bytes.size() > std::numeric_limits<uint32_t>::max() || !isCleanXml(bytes)) {
        return std::nullopt;
    }
    plist_t raw = nullptr;
    plist_from_memory(bytes.constData(), static_cast<uint32_t>(bytes.size()), &raw);
    const PlistPtr root(raw);
    if (!root || plist_get_node_type(root.get()) != PLIST_DICT) {
        return std::nullopt;
    }
    std::optional<PlistValue> value = fromNode(root.get(), 0);
    if (!value) {
        return std::nullopt;
    }
    // The root was checked to be a dictionary, so the pointer is not null; the result is copied
    // out before the local value goes away.
    return *value->asDictionary();
}

// Even an empty dictionary gives a document with a header and a root element, so an empty result
// means that serializing failed.
QByteArray encode(const PlistValue::Dictionary& dictionary) {
    const PlistPtr root(toNode(PlistValue(dictionary)));
    char* raw = nullptr;
    uint32_t length = 0;
    plist_to_xml(root.get(), &raw, &length);
    const MallocString xml(raw);
    return QByteArray(xml ? xml.get() : "", xml ? static_cast<qsizetype>(length) : 0);
}

} // namespace tazel::PropertyListFile
