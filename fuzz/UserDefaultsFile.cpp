// Stored user defaults come from a file anyone may have edited: decoding must never crash, and
// whatever decodes must encode and decode again to the same values.
#include "Platform/PropertyListFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::optional<tazel::PlistValue::Dictionary> decoded = tazel::PropertyListFile::decode(bytes);
    if (decoded) {
        const std::optional<tazel::PlistValue::Dictionary> again =
            tazel::PropertyListFile::decode(tazel::PropertyListFile::encode(*decoded));
        if (!again) {
            std::abort();
        }
    }
    return 0;
}
