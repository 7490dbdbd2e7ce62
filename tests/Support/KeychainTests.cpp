#include "TazelKit/Support/Keychain.h"

#include "TazelKit/Support/Async/TaskHandle.h"
#include "TazelKit/Support/InMemoryKeychainBackend.h"
#include "tests/Common/AsyncTesting.h"

#include <gtest/gtest.h>

#include <memory>

namespace tazel {
namespace {

class KeychainTest : public ::testing::Test {
protected:
    std::shared_ptr<InMemoryKeychainBackend> backend = std::make_shared<InMemoryKeychainBackend>();
    Keychain keychain{QString::fromLatin1(Keychain::defaultService), backend};
};

template <typename Operation>
std::optional<KeychainError> errorOf(Operation&& operation) {
    try {
        operation();
    } catch (const KeychainError& error) {
        return error;
    }
    return std::nullopt;
}

TEST_F(KeychainTest, StoresReadsReplacesAndDeletesOneItemPerAccount) {
    EXPECT_EQ(keychain.get(Keychain::apiKeyAccount), std::nullopt);
    keychain.set("sk-first", Keychain::apiKeyAccount);
    EXPECT_EQ(keychain.get(Keychain::apiKeyAccount), QStringLiteral("sk-first"));
    keychain.set("sk-second ünï 😀", Keychain::apiKeyAccount);
    EXPECT_EQ(keychain.get(Keychain::apiKeyAccount), QStringLiteral("sk-second ünï 😀"));
    EXPECT_EQ(backend->item("com.hethan.vossel", "anthropic-api-key"), QByteArray("sk-second ünï 😀"));

    keychain.delete_(Keychain::apiKeyAccount);
    EXPECT_EQ(keychain.get(Keychain::apiKeyAccount), std::nullopt);
    EXPECT_NO_THROW(keychain.delete_(Keychain::apiKeyAccount));
}

TEST_F(KeychainTest, EmptyTextIsKeptAsAnEmptyItem) {
    keychain.set("", "vossel-beta-installation");
    EXPECT_EQ(backend->item("com.hethan.vossel", "vossel-beta-installation"), QByteArray(""));
    EXPECT_EQ(keychain.get("vossel-beta-installation"), QString(""));
}

TEST_F(KeychainTest, ItemsOfAnotherServiceAreNeverSeen) {
    const Keychain other("com.example.other", backend);
    other.set("theirs", Keychain::apiKeyAccount);
    EXPECT_EQ(keychain.get(Keychain::apiKeyAccount), std::nullopt);
    keychain.delete_(Keychain::apiKeyAccount);
    EXPECT_EQ(other.get(Keychain::apiKeyAccount), QStringLiteral("theirs"));
}

TEST_F(KeychainTest, ValueThatIsNotUtf8IsInvalidData) {
    backend->setItem("com.hethan.vossel", Keychain::apiKeyAccount, QByteArray("\xff\xfe", 2));
    const std::optional<KeychainError> error = errorOf([&] { (void)keychain.get(Keychain::apiKeyAccount); });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(*error, KeychainError::invalidData());
    EXPECT_EQ(error->errorDescription(), "System keyring item was not valid UTF-8 text.");
}

TEST_F(KeychainTest, EveryFailureStatusReachesTheCaller) {
    backend->setItem("com.hethan.vossel", Keychain::apiKeyAccount, "kept");
    backend->failWith(KeychainStatus::authFailed);
    const KeychainError expected = KeychainError::unexpectedStatus(KeychainStatus::authFailed);
    EXPECT_EQ(errorOf([&] { (void)keychain.get(Keychain::apiKeyAccount); }), expected);
    EXPECT_EQ(errorOf([&] { keychain.set("new", Keychain::apiKeyAccount); }), expected);
    EXPECT_EQ(errorOf([&] { keychain.delete_(Keychain::apiKeyAccount); }), expected);
    backend->failWith(std::nullopt);
    EXPECT_EQ(keychain.get(Keychain::apiKeyAccount), QStringLiteral("kept"));
}

// A removal held up by a locked keyring is not overtaken by the save made after it (the user
// removed the key, then saved a new one): the new key stays, and a read after both finds it.
TEST_F(KeychainTest, AsynchronousCallsReachTheStoreInTheOrderTheyWereMade) {
    keychain.set("sk-old", Keychain::apiKeyAccount);
    backend->holdRemovals(true);
    const std::shared_ptr<void> release(nullptr, [this](void*) { backend->holdRemovals(false); });
    const Keychain copy = keychain;
    const auto removal = spawn([copy]() -> Task<void> { co_await copy.remove(Keychain::apiKeyAccount); });
    const auto save =
        spawn([this]() -> Task<void> { co_await keychain.write("sk-new", Keychain::apiKeyAccount); });
    const auto read = spawn([this]() -> Task<std::optional<QString>> {
        co_return co_await keychain.read(Keychain::apiKeyAccount);
    });
    ASSERT_TRUE(test::pumpUntil([&] { return backend->waitingRemovals() == 1; }));
    backend->holdRemovals(false);
    test::runUntilFinished(removal);
    test::runUntilFinished(save);
    EXPECT_EQ(test::runUntilFinished(read), QStringLiteral("sk-new"));
    EXPECT_EQ(keychain.get(Keychain::apiKeyAccount), QStringLiteral("sk-new"));
}

TEST(KeychainErrorTest, Descriptions) {
    const std::vector<std::pair<KeychainError, QString>> cases = {
        {KeychainError::unexpectedStatus(-25293),
         "System keyring error -25293: The user name or passphrase you entered is not correct."},
        {KeychainError::unexpectedStatus(-25291),
         "No system keyring is running: your Anthropic key can't be stored."},
        {KeychainError::unexpectedStatus(-128), "System keyring error -128: User canceled the operation."},
        {KeychainError::unexpectedStatus(12345), "System keyring error 12345: unknown"},
        {KeychainError::unexpectedStatus(-1), "System keyring error -1: unknown"},
        {KeychainError::invalidData(), "System keyring item was not valid UTF-8 text."},
    };
    for (const auto& [error, description] : cases) {
        EXPECT_EQ(error.errorDescription(), description);
    }
}

TEST(KeychainErrorTest, Utf8DecodingIsStrict) {
    const std::vector<std::pair<QByteArray, std::optional<QString>>> cases = {
        {"", QString("")},
        {"plain", QString("plain")},
        {"\xc3\xbc", QString::fromUtf8("ü")},
        {"\xf0\x9f\x98\x80", QString::fromUtf8("😀")},
        {"\xef\xbb\xbfkey", QChar(0xFEFF) + QString("key")},
        {"\xff", std::nullopt},
        {"ok\xc3", std::nullopt},
        {"\xed\xa0\x80", std::nullopt},
        {"\xc0\xaf", std::nullopt},
        {QByteArray("a\0b", 3), QString::fromUtf8(QByteArray("a\0b", 3))},
    };
    for (const auto& [bytes, expected] : cases) {
        EXPECT_EQ(Keychain::decodeUtf8(bytes), expected) << bytes.toHex().constData();
    }
}

} // namespace
} // namespace tazel
