/*
 * Tests CacheTable, a bounded store from string keys to shared objects that drops its least
 * recently used items once a store fills it. The expectations rest on order: a store or a hit
 * through acquireItem makes an item recent, and the store that reaches the capacity evicts at
 * once. The stored objects are Events whose type number tells them apart.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "varmo/base/cache/CacheTable.h"
#include "varmo/base/event/Event.h"

namespace {

using varmo::base::cache::CacheTable;
using varmo::base::event::Event;

std::shared_ptr<Event> value(unsigned type) { return std::make_shared<Event>(nullptr, type); }

// The cast is unchecked and the result is dereferenced, so pass a non-null object made by value();
// acquireItem gives null for a missing key.
unsigned typeOf(std::shared_ptr<varmo::base::object::IObject> const& o) {
    return std::static_pointer_cast<Event>(o)->type;
}

TEST(CacheTable, FillingEvictsLeastRecentlyUsed) {
    CacheTable cache(5);
    for (unsigned i = 0; i < 4; ++i) {
        cache.addItem("k" + std::to_string(i), value(i));
    }
    // k0 is the oldest store but gets hit, so k1 becomes the least recent.
    ASSERT_TRUE(cache.existItem("k0"));
    EXPECT_EQ(typeOf(cache.acquireItem("k0")), 0u);
    cache.addItem("k4", value(4));
    EXPECT_EQ(cache.size(), 4u);
    EXPECT_TRUE(cache.existItem("k0"));
    EXPECT_FALSE(cache.existItem("k1"));
    for (auto key : {"k2", "k3", "k4"}) {
        EXPECT_TRUE(cache.existItem(key)) << key;
    }
}

TEST(CacheTable, EvictionCountFollowsCapacity) {
    struct Case {
        unsigned capacity;
        std::size_t left;
    };
    // The expected remainders fit evicting a fifth of the capacity, rounded down but at least one:
    // 30 loses 6, 9 loses 1, and 1 loses the item just stored.
    for (Case c : {Case{30, 24}, Case{40, 32}, Case{50, 40}, Case{9, 8}, Case{1, 0}}) {
        CacheTable cache(c.capacity);
        for (unsigned i = 0; i < c.capacity; ++i) {
            cache.addItem("k" + std::to_string(i), value(i));
        }
        EXPECT_EQ(cache.size(), c.left) << "capacity " << c.capacity;
        // The survivors are the most recent stores.
        EXPECT_TRUE(c.left == 0 || cache.existItem("k" + std::to_string(c.capacity - 1)));
        EXPECT_FALSE(cache.existItem("k0"));
    }
}

TEST(CacheTable, CapacityZeroNeverEvicts) {
    CacheTable cache(0);
    for (unsigned i = 0; i < 100; ++i) {
        cache.addItem("k" + std::to_string(i), value(i));
    }
    EXPECT_EQ(cache.size(), 100u);
    EXPECT_TRUE(cache.existItem("k0"));
}

TEST(CacheTable, DuplicateKeyKeepsFirstObjectAndLeavesWithEitherItem) {
    CacheTable cache(3);
    cache.addItem("a", value(1));
    cache.addItem("a", value(2));
    EXPECT_EQ(typeOf(cache.acquireItem("a")), 1u);
    // size() counts items, not distinct keys, so the next store is the third and reaches the
    // capacity.
    EXPECT_EQ(cache.size(), 2u);
    cache.addItem("b", value(3));  // fills up: the oldest item (first "a") goes
    EXPECT_FALSE(cache.existItem("a"));
    EXPECT_TRUE(cache.existItem("b"));
}

TEST(CacheTable, ResetKeepsCounterAndMissingKeyIsEmpty) {
    CacheTable cache(3);
    cache.reset();
    cache.addItem("a", value(1));
    cache.addItem("b", value(2));
    cache.reset();
    EXPECT_FALSE(cache.existItem("a"));
    EXPECT_FALSE(cache.existItem("b"));
    EXPECT_EQ(cache.acquireItem("a"), nullptr);
    // New use numbers continue from the old counter: a fresh store outranks
    // nothing older, but a hit after it still wins.
    cache.addItem("c", value(3));
    cache.addItem("d", value(4));
    // Called for its effect on recency, not its result: d is now the oldest and goes when e fills
    // the table.
    cache.acquireItem("c");
    cache.addItem("e", value(5));
    EXPECT_TRUE(cache.existItem("c"));
    EXPECT_FALSE(cache.existItem("d"));
}

}  // namespace
