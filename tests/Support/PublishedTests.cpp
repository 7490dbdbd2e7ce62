#include "TazelKit/Support/Published.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tazel {
namespace {

struct Store {
    Signal<> objectWillChange;
    Published<int> count{1, &objectWillChange};
};

TEST(PublishedTest, ChangeSignalThenSubscribersWithTheOldValueStillStoredThenStore) {
    Store store;
    std::vector<std::string> events;
    const Subscription willChange = store.objectWillChange.subscribe(
        [&] { events.push_back("will change, reads " + std::to_string(store.count.value())); });
    const Subscription subscriber = store.count.subscribe([&](const int& value) {
        events.push_back("received " + std::to_string(value) + ", reads " +
                         std::to_string(store.count.value()));
    });
    events.clear(); // the current value delivered on subscribing

    store.count.set(5);
    EXPECT_EQ(events, (std::vector<std::string>{"will change, reads 1", "received 5, reads 1"}));
    EXPECT_EQ(store.count.value(), 5);
}

TEST(PublishedTest, NewSubscriberReceivesTheCurrentValueAtOnceAndEveryAssignmentAfter) {
    Published<std::string> name{"first"};
    name.set("second");
    std::vector<std::string> received;
    const Subscription subscription =
        name.subscribe([&](const std::string& value) { received.push_back(value); });
    EXPECT_EQ(received, std::vector<std::string>{"second"});
    name.set("second"); // equal values notify again
    name.set("third");
    EXPECT_EQ(received, (std::vector<std::string>{"second", "second", "third"}));
}

TEST(PublishedTest, SilentAssignmentNotifiesNobody) {
    Store store;
    int notifications = 0;
    const Subscription a = store.objectWillChange.subscribe([&] { ++notifications; });
    const Subscription b = store.count.subscribe([&](const int&) { ++notifications; });
    notifications = 0;
    store.count.setSilently(9);
    EXPECT_EQ(notifications, 0);
    EXPECT_EQ(store.count.value(), 9);
}

TEST(PublishedTest, EndedSubscriptionsAreNeverCalledAgain) {
    Published<int> value{0};
    int destroyedCalls = 0;
    int cancelledCalls = 0;
    int movedCalls = 0;
    {
        const Subscription destroyed = value.subscribe([&](const int&) { ++destroyedCalls; });
    }
    Subscription cancelled = value.subscribe([&](const int&) { ++cancelledCalls; });
    cancelled.cancel();
    EXPECT_FALSE(cancelled.isActive());
    Subscription moved = value.subscribe([&](const int&) { ++movedCalls; });
    Subscription target = std::move(moved);
    target = Subscription(); // assigning over a subscription ends it
    value.set(1);
    EXPECT_EQ(destroyedCalls, 1);
    EXPECT_EQ(cancelledCalls, 1);
    EXPECT_EQ(movedCalls, 1);
}

TEST(PublishedTest, SubscriberMayCancelAnotherOrSubscribeWhileNotified) {
    Published<int> value{0};
    std::vector<std::string> events;
    Subscription second;
    Subscription late;
    const Subscription first = value.subscribe([&](const int& v) {
        if (v == 1) {
            second.cancel();
            late = value.subscribe([&](const int& w) { events.push_back("late " + std::to_string(w)); });
        }
    });
    second = value.subscribe([&](const int& v) { events.push_back("second " + std::to_string(v)); });
    events.clear();
    value.set(1);
    value.set(2);
    EXPECT_EQ(events, (std::vector<std::string>{"late 0", "late 2"}));
}

TEST(PublishedTest, SubscriptionMayOutliveThePublishedValue) {
    Subscription subscription;
    {
        auto value = std::make_unique<Published<int>>(0);
        subscription = value->subscribe([](const int&) {});
    }
    subscription.cancel(); // must not touch the destroyed value
    EXPECT_FALSE(subscription.isActive());
}

} // namespace
} // namespace tazel
