/*
 * Writes dictionaries as property lists and reads them back, then checks that unfit input gives
 * nullopt. The round trip uses one dictionary holding the supported kinds of value with their
 * extremes. The refusals cover broken text, roots other than a dictionary, excessive nesting and
 * the binary format.
 */
#include "Platform/PropertyListFile.h"

#include <plist/plist.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>

namespace tazel {
namespace {

using Dictionary = PlistValue::Dictionary;
using Array = PlistValue::Array;

// The values sit where a format is apt to lose something: integer limits, a very small real,
// markup characters, and empty strings and data. The data passes its length because its first byte
// is NUL. The date falls on a whole second, since XML property lists store no fractions of one.
Dictionary everyKindOfValue() {
    return Dictionary{
        {"yes", true},
        {"no", false},
        {"zero", 0},
        {"negative", -5},
        {"largest", std::numeric_limits<qint64>::max()},
        {"smallest", std::numeric_limits<qint64>::min()},
        {"real", 0.8},
        {"tiny", 1e-300},
        {"string", QStringLiteral("a<b & \"c\" — ünïcødé 😀")},
        {"empty string", ""},
        {"data", QByteArray("\x00\x01\xff", 3)},
        {"empty data", QByteArray()},
        {"date", QDateTime::fromMSecsSinceEpoch(1700000000000, Qt::UTC)},
        {"strings", QStringList{"one", "two"}},
        {"mixed", Array{PlistValue(1), PlistValue("x"), PlistValue(Array{})}},
        {"nested", Dictionary{{"inner", Dictionary{{"deep", PlistValue(Array{PlistValue(2.5)})}}}}},
    };
}

TEST(PropertyListFileTest, EveryValueSurvivesTheRoundTripWithItsType) {
    const Dictionary original = everyKindOfValue();
    const std::optional<Dictionary> decoded = PropertyListFile::decode(PropertyListFile::encode(original));
    ASSERT_TRUE(decoded.has_value());
    for (auto it = original.cbegin(); it != original.cend(); ++it) {
        const auto found = decoded->constFind(it.key());
        ASSERT_NE(found, decoded->cend()) << qPrintable(it.key());
        EXPECT_EQ(*found, it.value()) << qPrintable(it.key()) << ": " << qPrintable(describe(*found));
    }
    // The loop finds keys that were lost or changed; only the size shows keys that were added.
    EXPECT_EQ(decoded->size(), original.size());
}

// Binary property lists may carry strings with NUL characters, on which the parser's own getters
// abort; the program writes XML and reads nothing else.
QByteArray binaryPropertyList() {
    plist_t root = plist_new_dict();
    // The dictionary takes ownership of the new item, so freeing the root later frees both.
    plist_dict_set_item(root, "flag", plist_new_bool(1));
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &bytes, &length);
    // QByteArray copies the bytes, which is why the library's buffer can be freed right after.
    const QByteArray binary(bytes, static_cast<qsizetype>(length));
    std::free(bytes);
    plist_free(root);
    return binary;
}

TEST(PropertyListFileTest, RejectsWhatIsNotADictionaryDocument) {
    // The arrays are closed again, so depth is the one thing wrong with this document.
    QByteArray deep = "<plist version=\"1.0\"><dict><key>k</key>";
    for (int i = 0; i < PropertyListFile::maximumDepth + 10; ++i) {
        deep += "<array>";
    }
    for (int i = 0; i < PropertyListFile::maximumDepth + 10; ++i) {
        deep += "</array>";
    }
    deep += "</dict></plist>";

    // Lengths matter where a NUL is embedded: 74 covers the whole document, while a plain C string
    // would stop after the x and test mere truncation instead.
    const std::vector<std::pair<const char*, QByteArray>> cases = {
        {"empty", QByteArray()},
        {"garbage", QByteArray("garbage<plist")},
        {"truncated", QByteArray("<?xml version=\"1.0\"?><plist><dict><key>a</key><integer>1</integer>")},
        {"array root", QByteArray("<plist version=\"1.0\"><array><string>a</string></array></plist>")},
        {"string root", QByteArray("<plist version=\"1.0\"><string>a</string></plist>")},
        {"too deep", deep},
        {"binary", binaryPropertyList()},
        {"invalid UTF-8",
         QByteArray("<plist version=\"1.0\"><dict><key>show\xff</key><true/></dict></plist>")},
        {"NUL character",
         QByteArray("<plist version=\"1.0\"><dict><key>a</key><string>x\0y</string></dict></plist>", 74)},
    };
    for (const auto& [name, bytes] : cases) {
        EXPECT_EQ(PropertyListFile::decode(bytes), std::nullopt) << name;
    }
}

} // namespace
} // namespace tazel
