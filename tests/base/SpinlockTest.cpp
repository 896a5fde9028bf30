/*
 * Tests the spinlocks and the queue, first for their plain rules and then under contention. The
 * contention tests let four threads work on one shared object and check a result that lost updates
 * or reordering would change.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "varmo/base/concurrency/AtomicQueue.h"
#include "varmo/base/concurrency/Spinlock.h"

namespace {

using namespace varmo::base::concurrency;

TEST(AtomicQueue, PopOnEmptyReturnsDefaultAndStaysUsable) {
    AtomicQueue<std::shared_ptr<int>> q;
    // An empty queue yields a null pointer instead of blocking, which the polling loop in the FIFO
    // test relies on.
    EXPECT_EQ(q.pop(), nullptr);
    q.push(std::make_shared<int>(3));
    EXPECT_EQ(q.size(), 1u);
    EXPECT_EQ(*q.pop(), 3);
    EXPECT_EQ(q.size(), 0u);
    q.push(std::make_shared<int>(4));
    q.clear();
    EXPECT_EQ(q.pop(), nullptr);
}

TEST(SpinlockConcurrency, UnlockedOnAnotherThreadIsFree) {
    Spinlock lock(200);
    lock.lock();
    EXPECT_TRUE(lock.isLocked());
    // The lock is not tied to the thread that took it. Joining first ensures the unlock has
    // happened before the next check.
    std::thread([&] { lock.unlock(); }).join();
    EXPECT_FALSE(lock.isLocked());
    lock.lock();
    lock.unlock();
}

TEST(SpinlockConcurrency, GuardsACounter) {
    Spinlock lock(200);
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                LockGuard<Spinlock> g(lock);
                // The counter is a plain long, so only the lock prevents lost increments, which
                // would leave the total below 80000.
                ++counter;
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    EXPECT_EQ(counter, 80000);
}

TEST(SpinlockConcurrency, RecursiveHeldUntilLastUnlock) {
    RecursiveSpinlock lock(200);
    lock.lock();
    lock.lock();
    // A successful try_lock by the owner adds a third level, hence the three unlocks below.
    EXPECT_TRUE(lock.try_lock());
    // Tries from a new thread, since the owner's own attempt would succeed. A lock it obtains is
    // released at once, leaving the state unchanged.
    auto otherTry = [&] {
        bool got = false;
        std::thread([&] {
            got = lock.try_lock();
            if (got) {
                lock.unlock();
            }
        }).join();
        return got;
    };
    EXPECT_FALSE(otherTry());
    lock.unlock();
    EXPECT_FALSE(otherTry());
    lock.unlock();
    EXPECT_FALSE(otherTry());
    lock.unlock();
    EXPECT_TRUE(otherTry());
}

TEST(SpinlockConcurrency, RecursiveExcludesOtherThreads) {
    RecursiveSpinlock lock(200);
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 5000; ++i) {
                lock.lock();
                lock.lock();
                ++counter;
                lock.unlock();
                lock.unlock();
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    EXPECT_EQ(counter, 20000);
}

TEST(AtomicQueueConcurrency, FifoPerProducerWithFourPushers) {
    AtomicQueue<std::shared_ptr<int>> q;
    constexpr int kPerThread = 5000;
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            // Holds the pushers back until all four exist, so that their pushes overlap.
            while (!go.load()) {
            }
            for (int i = 0; i < kPerThread; ++i) {
                // The value carries producer and position: 2 * 5000 + 7 = 10007 gives back 2 by
                // division and 7 by remainder.
                q.push(std::make_shared<int>(t * kPerThread + i));
            }
        });
    }
    go = true;
    // Starting at -1 lets position 0 pass the strict comparison.
    std::vector<int> last(4, -1);
    int popped = 0;
    while (popped < 4 * kPerThread) {
        auto item = q.pop();
        // Null can only mean empty for the moment, as no producer pushes a null pointer.
        if (!item) {
            continue;
        }
        int const producer = *item / kPerThread;
        int const seq = *item % kPerThread;
        EXPECT_GT(seq, last[producer]) << "out of order for producer " << producer;
        last[producer] = seq;
        ++popped;
    }
    for (auto& th : threads) {
        th.join();
    }
    EXPECT_EQ(q.size(), 0u);
}

}  // namespace
