/*
 * Exercises the keychain from its public interface down to a Secret Service that is started for
 * the suite. The session and the backend are static and shared by the tests, while each test gets
 * its own Keychain object on top. Stored entries therefore outlast a single test, and tests delete
 * what they wrote. A separate test gives the backend a probe that reports no keyring and needs no
 * service.
 */
#include "TazelKit/Support/Keychain.h"
#include "TazelKit/Support/QtKeychainBackend.h"

#include "tests/Common/SecretServiceSession.h"

#include <gtest/gtest.h>

namespace tazel {
namespace {

// The real path: QtKeychain against a Secret Service started for these tests.
class KeychainIntegrationTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The suite takes over ownership from the smart pointer and deletes the session at the
        // end. On failure the pointer is null, and the two other statics tell SetUp why.
        session = test::SecretServiceSession::start(problem, missingProgram).release();
        // One backend for the whole suite, as for the whole program.
        backend = std::make_shared<QtKeychainBackend>();
    }
    static void TearDownTestSuite() {
        // The suite lets go of its backend before the session it talks to is ended.
        backend.reset();
        delete session;
        session = nullptr;
    }
    void SetUp() override {
        // A program that is not installed skips the tests; a session that fails for another reason
        // makes them fail.
        if (session == nullptr && missingProgram) {
            GTEST_SKIP() << qPrintable(problem);
        }
        ASSERT_NE(session, nullptr) << qPrintable(problem);
    }

    static inline test::SecretServiceSession* session = nullptr;
    static inline QString problem;
    static inline bool missingProgram = false;
    static inline std::shared_ptr<KeychainBackend> backend;

    // Built anew for each test, after SetUpTestSuite has set the shared backend.
    const Keychain keychain{QString::fromLatin1(Keychain::defaultService), backend};
};

TEST_F(KeychainIntegrationTest, StoresReadsOverwritesAndDeletes) {
    const QString account = "integration-account";
    EXPECT_EQ(keychain.get(account), std::nullopt);

    keychain.set("first secret", account);
    EXPECT_EQ(keychain.get(account), QStringLiteral("first secret"));

    keychain.set("second sécret 😀", account);
    EXPECT_EQ(keychain.get(account), QStringLiteral("second sécret 😀"));

    keychain.delete_(account);
    EXPECT_EQ(keychain.get(account), std::nullopt);
    // Deleting an entry that is already gone is not an error.
    EXPECT_NO_THROW(keychain.delete_(account));
}

TEST_F(KeychainIntegrationTest, ServicesAreKeptApartAndEmptyTextsKept) {
    const Keychain other(QStringLiteral("com.example.other"), backend);
    other.set("other service", Keychain::apiKeyAccount);
    // Both keychains use the same account name, so the service name alone must keep the entries
    // apart.
    EXPECT_EQ(keychain.get(Keychain::apiKeyAccount), std::nullopt);

    keychain.set("", Keychain::apiKeyAccount);
    EXPECT_EQ(keychain.get(Keychain::apiKeyAccount), QString(""));
    EXPECT_EQ(other.get(Keychain::apiKeyAccount), QStringLiteral("other service"));

    // The session outlives this test, so entries left behind would be seen by later ones.
    keychain.delete_(Keychain::apiKeyAccount);
    other.delete_(Keychain::apiKeyAccount);
}

// No keyring on the session bus: every call fails at once as such, and QtKeychain is not asked
// (it would wait for the bus or start a keyring that prompts).
TEST(QtKeychainBackendTest, WithNoKeyringRunningEveryCallFailsAtOnceWithoutAsking) {
    int asked = 0;
    // The probe stands in for the search for a keyring and counts how often it is consulted.
    QtKeychainBackend backend(std::chrono::minutes(1), [&asked] {
        ++asked;
        return false;
    });
    QByteArray value = "untouched";
    EXPECT_EQ(backend.read(QStringLiteral("com.hethan.vossel"), QStringLiteral("anthropic-api-key"), value),
              KeychainStatus::notAvailable);
    // A failed read leaves the caller's buffer as it was.
    EXPECT_EQ(value, QByteArray("untouched"));
    EXPECT_EQ(backend.write(QStringLiteral("com.hethan.vossel"), QStringLiteral("anthropic-api-key"), "key"),
              KeychainStatus::notAvailable);
    EXPECT_EQ(backend.remove(QStringLiteral("com.hethan.vossel"), QStringLiteral("anthropic-api-key")),
              KeychainStatus::notAvailable);
    // One probe for each of read, write and remove: the negative answer is not remembered, so a
    // keyring started later can be found.
    EXPECT_EQ(asked, 3);
}

} // namespace
} // namespace tazel
