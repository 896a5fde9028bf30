#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "varmo/platform/NotificationCenter.h"

namespace varmo::platform {
namespace {

using namespace std::string_literals;

// Two senders, as two containers would be.
char firstContainer;
char secondContainer;

TEST(NotificationCenter, SenderFilterAgainstAnySender) {
    NotificationCenter center;
    std::vector<std::string> calls;
    center.addObserver("Started", &firstContainer, [&](Notification const&) { calls.push_back("first"); });
    center.addObserver("Started", NotificationCenter::kAnySender, [&](Notification const&) { calls.push_back("any"); });
    center.addObserver("Started", &secondContainer, [&](Notification const&) { calls.push_back("second"); });
    center.addObserver("Stopped", NotificationCenter::kAnySender, [&](Notification const&) { calls.push_back("stop"); });

    struct Case {
        char const* name;
        void const* sender;
        std::vector<std::string> expected;
    } const cases[] = {
        {"Started", &firstContainer, {"first", "any"}},
        {"Started", &secondContainer, {"any", "second"}},
        {"Started", nullptr, {"any"}},
        {"Started", &calls, {"any"}},
        {"Stopped", &firstContainer, {"stop"}},
        {"Resized", &firstContainer, {}},
        {"started", &firstContainer, {}},
    };
    for (auto const& c : cases) {
        calls.clear();
        center.post(c.name, c.sender);
        EXPECT_EQ(calls, c.expected) << c.name << " from " << c.sender;
    }
}

TEST(NotificationCenter, ObserversRunInRegistrationOrderOverTheSetAtPostTime) {
    NotificationCenter center;
    std::vector<std::string> calls;
    NotificationCenter::Token third = 0;
    NotificationCenter::Token added = 0;
    center.addObserver("n", nullptr, [&](Notification const&) {
        calls.push_back("first");
        // Removes a later observer and adds a new one, once.
        if (third != 0) {
            EXPECT_TRUE(center.removeObserver(third));
            third = 0;
            added = center.addObserver("n", nullptr, [&](Notification const&) { calls.push_back("added"); });
        }
    });
    center.addObserver("n", nullptr, [&](Notification const&) { calls.push_back("second"); });
    third = center.addObserver("n", nullptr, [&](Notification const&) { calls.push_back("third"); });
    center.addObserver("n", nullptr, [&](Notification const&) { calls.push_back("fourth"); });

    center.post("n");
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second", "fourth"}));
    ASSERT_NE(added, 0u);

    calls.clear();
    center.post("n");
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second", "fourth", "added"}));
}

TEST(NotificationCenter, ObserversMayRemoveThemselvesAndPostFromTheirCall) {
    NotificationCenter center;
    std::vector<std::string> calls;
    NotificationCenter::Token once = 0;
    once = center.addObserver("outer", nullptr, [&](Notification const&) {
        calls.push_back("outer");
        EXPECT_TRUE(center.removeObserver(once));
        center.post("inner");
    });
    center.addObserver("inner", nullptr, [&](Notification const&) { calls.push_back("inner"); });

    center.post("outer");
    center.post("outer");
    EXPECT_EQ(calls, (std::vector<std::string>{"outer", "inner"}));
}

TEST(NotificationCenter, RemovalByToken) {
    NotificationCenter center;
    std::vector<int> calls;
    auto const a = center.addObserver("n", nullptr, [&](Notification const&) { calls.push_back(1); });
    auto const b = center.addObserver("n", nullptr, [&](Notification const&) { calls.push_back(2); });
    auto const c = center.addObserver("m", nullptr, [&](Notification const&) { calls.push_back(3); });
    EXPECT_NE(a, 0u);
    EXPECT_NE(a, b);
    EXPECT_NE(b, c);

    EXPECT_TRUE(center.removeObserver(a));
    EXPECT_FALSE(center.removeObserver(a));
    EXPECT_FALSE(center.removeObserver(0));
    EXPECT_FALSE(center.removeObserver(c + 100));
    center.post("n");
    center.post("m");
    EXPECT_EQ(calls, (std::vector<int>{2, 3}));

    // The last observer of a name gone, the name can be observed again.
    calls.clear();
    EXPECT_TRUE(center.removeObserver(b));
    center.post("n");
    auto const d = center.addObserver("n", nullptr, [&](Notification const&) { calls.push_back(4); });
    EXPECT_NE(d, b);
    center.post("n");
    EXPECT_EQ(calls, (std::vector<int>{4}));

    EXPECT_EQ(center.addObserver("n", nullptr, {}), 0u);
}

TEST(NotificationCenter, UserInfoValuesRoundTrip) {
    NotificationCenter center;
    UserInfo seen;
    void const* sender = nullptr;
    std::string name;
    center.addObserver("Z4rViewInfoAdded", nullptr, [&](Notification const& n) {
        seen = n.userInfo();
        sender = n.sender();
        name = std::string(n.name());
        EXPECT_EQ(n.find<std::string>("viewName"), nullptr) << "a bool is no string";
        ASSERT_NE(n.find<std::string>("viewInfoName"), nullptr);
        EXPECT_EQ(*n.find<std::string>("viewInfoName"), "day");
        EXPECT_EQ(n.find<std::int64_t>("missing"), nullptr);
    });

    UserInfo const info{
        {"type", std::int64_t{2}},
        {"enginePtr", std::numeric_limits<std::int64_t>::min()},
        {"max", std::numeric_limits<std::int64_t>::max()},
        {"scale", 2.5},
        {"viewName", true},
        {"off", false},
        {"viewInfoName", "day"},
        {"bytes", "a\0b"s},
        {"empty", ""s},
    };
    center.post("Z4rViewInfoAdded", &firstContainer, info);
    EXPECT_EQ(name, "Z4rViewInfoAdded");
    EXPECT_EQ(sender, &firstContainer);
    EXPECT_EQ(seen, info);
    // A literal is a string, not the bool it would convert to.
    EXPECT_TRUE(std::holds_alternative<std::string>(info.at("viewInfoName")));
    EXPECT_TRUE(std::holds_alternative<std::int64_t>(UserInfoValue(7)));
}

TEST(NotificationCenter, AThrowingObserverReachesThePosterAndLeavesTheCenterUsable) {
    NotificationCenter center;
    std::vector<std::string> calls;
    bool fail = true;
    center.addObserver("n", nullptr, [&](Notification const&) {
        calls.push_back("first");
        if (fail) {
            throw std::runtime_error("observer failed");
        }
    });
    center.addObserver("n", nullptr, [&](Notification const&) { calls.push_back("second"); });

    EXPECT_THROW(center.post("n"), std::runtime_error);
    EXPECT_EQ(calls, (std::vector<std::string>{"first"}));
    fail = false;
    calls.clear();
    center.post("n");
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"}));
}

TEST(NotificationCenter, DefaultCenterIsOneForTheProcess) {
    EXPECT_EQ(&NotificationCenter::defaultCenter(), &NotificationCenter::defaultCenter());
    int calls = 0;
    auto const token =
        NotificationCenter::defaultCenter().addObserver("test.default", nullptr, [&](Notification const&) { ++calls; });
    NotificationCenter::defaultCenter().post("test.default");
    EXPECT_TRUE(NotificationCenter::defaultCenter().removeObserver(token));
    NotificationCenter::defaultCenter().post("test.default");
    EXPECT_EQ(calls, 1);
}

// Posts on several threads while observers come and go: every post reaches
// the observer that stays, however the lists are replaced meanwhile.
TEST(NotificationCenterConcurrency, PostsWhileObserversComeAndGo) {
    NotificationCenter center;
    std::atomic<long> steady{0};
    center.addObserver("n", nullptr, [&](Notification const&) { steady.fetch_add(1, std::memory_order_relaxed); });

    constexpr int kPosters = 3;
    constexpr int kPosts = 2000;
    std::atomic<bool> stop{false};
    std::thread churn([&] {
        while (!stop.load()) {
            auto const before = center.addObserver("n", nullptr, [](Notification const&) {});
            auto const other = center.addObserver("m", nullptr, [](Notification const&) {});
            EXPECT_TRUE(center.removeObserver(before));
            EXPECT_TRUE(center.removeObserver(other));
        }
    });
    std::vector<std::thread> posters;
    for (int i = 0; i < kPosters; ++i) {
        posters.emplace_back([&] {
            for (int j = 0; j < kPosts; ++j) {
                center.post("n");
            }
        });
    }
    for (auto& poster : posters) {
        poster.join();
    }
    stop.store(true);
    churn.join();
    EXPECT_EQ(steady.load(), long{kPosters} * kPosts);
}

}  // namespace
}  // namespace varmo::platform
