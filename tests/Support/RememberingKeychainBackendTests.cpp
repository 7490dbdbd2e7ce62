#include "TazelKit/Support/RememberingKeychainBackend.h"

#include "TazelKit/Support/InMemoryKeychainBackend.h"
#include "TazelKit/Support/KeychainError.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace tazel {
namespace {

const QString service = QStringLiteral("com.hethan.vossel");
const QString account = QStringLiteral("anthropic-api-key");

class RememberingKeychainTest : public ::testing::Test {
protected:
    int32_t read(QByteArray& value) { return remembering.read(service, account, value); }
    int32_t read() {
        QByteArray ignored;
        return read(ignored);
    }

    std::shared_ptr<InMemoryKeychainBackend> store = std::make_shared<InMemoryKeychainBackend>();
    RememberingKeychainBackend remembering{store};
};

// Whatever the store answered first is the answer until the program changes the item: the keyring
// is asked, and its prompt shown, once.
TEST_F(RememberingKeychainTest, AsksTheStoreOncePerItemWhateverItAnswered) {
    struct Case {
        std::optional<QByteArray> stored;
        std::optional<int32_t> failure;
        int32_t expected;
    };
    const Case cases[] = {
        {QByteArray("sk-ant-key"), std::nullopt, KeychainStatus::success},
        {std::nullopt, std::nullopt, KeychainStatus::itemNotFound},
        {std::nullopt, KeychainStatus::notAvailable, KeychainStatus::notAvailable},
        {QByteArray("kept"), KeychainStatus::userCanceled, KeychainStatus::userCanceled},
        {QByteArray("kept"), KeychainStatus::interactionNotAllowed, KeychainStatus::interactionNotAllowed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        store = std::make_shared<InMemoryKeychainBackend>();
        RememberingKeychainBackend once(store);
        if (c.stored) {
            store->setItem(service, account, *c.stored);
        }
        store->failWith(c.failure);
        for (int call = 0; call < 3; ++call) {
            QByteArray value;
            EXPECT_EQ(once.read(service, account, value), c.expected);
            EXPECT_EQ(value, c.expected == KeychainStatus::success ? *c.stored : QByteArray());
        }
        EXPECT_EQ(store->calls(), 1);
        // Another item is asked for itself.
        QByteArray other;
        (void)once.read(service, QStringLiteral("vossel-beta-installation"), other);
        EXPECT_EQ(store->calls(), 2);
    }
}

TEST_F(RememberingKeychainTest, TheProgramsOwnChangesAreTheNextAnswer) {
    store->failWith(KeychainStatus::notAvailable);
    EXPECT_EQ(read(), KeychainStatus::notAvailable);
    // A failed save asks again next time: the keyring may have started meanwhile.
    EXPECT_EQ(remembering.write(service, account, "sk-ant-new"), KeychainStatus::notAvailable);
    store->failWith(std::nullopt);
    EXPECT_EQ(read(), KeychainStatus::itemNotFound);
    const int asked = store->calls();

    EXPECT_EQ(remembering.write(service, account, "sk-ant-new"), KeychainStatus::success);
    QByteArray value;
    EXPECT_EQ(read(value), KeychainStatus::success);
    EXPECT_EQ(value, QByteArray("sk-ant-new"));
    EXPECT_EQ(remembering.remove(service, account), KeychainStatus::success);
    EXPECT_EQ(read(), KeychainStatus::itemNotFound);
    EXPECT_EQ(store->calls(), asked + 2); // the write and the removal; no read
}

// A store whose reads wait for the test's word.
class GatedStore final : public KeychainBackend {
public:
    explicit GatedStore(std::shared_ptr<KeychainBackend> inner) : inner_(std::move(inner)) {}
    // Answers what the store held when the read came in, once let go.
    int32_t read(const QString& s, const QString& a, QByteArray& value) override {
        const int32_t status = inner_->read(s, a, value);
        entered_.set_value();
        gate_.get_future().wait();
        return status;
    }
    int32_t write(const QString& s, const QString& a, const QByteArray& value) override {
        return inner_->write(s, a, value);
    }
    int32_t remove(const QString& s, const QString& a) override { return inner_->remove(s, a); }
    std::future<void> entered() { return entered_.get_future(); }
    void open() { gate_.set_value(); }

private:
    std::shared_ptr<KeychainBackend> inner_;
    std::promise<void> entered_;
    std::promise<void> gate_;
};

TEST_F(RememberingKeychainTest, AReadOvertakenByASaveKeepsNothing) {
    auto gated = std::make_shared<GatedStore>(store);
    RememberingKeychainBackend racing(gated);
    std::future<void> entered = gated->entered();
    int32_t slowStatus = 0;
    std::thread lookup([&] {
        QByteArray value;
        slowStatus = racing.read(service, account, value);
    });
    entered.wait();
    // The read asked before the key existed; the user saves one meanwhile.
    EXPECT_EQ(racing.write(service, account, "sk-ant-saved"), KeychainStatus::success);
    gated->open();
    lookup.join();
    QByteArray value;
    EXPECT_EQ(racing.read(service, account, value), KeychainStatus::success);
    EXPECT_EQ(value, QByteArray("sk-ant-saved"));
    EXPECT_EQ(slowStatus, KeychainStatus::itemNotFound); // what the store said then
}

} // namespace
} // namespace tazel
