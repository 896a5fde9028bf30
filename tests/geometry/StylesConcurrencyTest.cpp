// Styles sets and the style manager shared between content workers and the
// render thread.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/TestRenderView.h"
#include "varmo/geometry/factory/StyleFactory.h"
#include "varmo/geometry/style/IStyleManager.h"
#include "varmo/geometry/style/IStyles.h"
#include "varmo/geometry/style/IStylesSet.h"

namespace {

using namespace varmo::geometry::style;
using varmo::geometry::factory::StyleFactory;

// Uses styles sets and the style manager from several threads at once. In the first test four
// workers add groups of the same names to one shared set and look up others through the manager,
// while the main thread adds, removes, releases and clears sets in the manager; wrong answers are
// counted in an atomic and checked after the join. The shared set is not in the manager, so
// clear() does not reach it. The second test makes its lookups from a thread-local destructor, as
// the thread ends.
std::shared_ptr<IStyles> lineGroup(std::string const& name) {
    auto group = StyleFactory::CreatePalletePerLevelStyles(name, 0, 20, {DashStyleData{{3, 1}, 1, 0, false}});
    for (unsigned int id = 0; id < 8; ++id) {
        StyleData d;
        d.width = static_cast<float>(id + 1);
        d.dashId = static_cast<int>(id % 2);
        group->addStyle(id, StyleFactory::CreatePalletePerLevelStyle(std::vector<StyleData>(21, d)));
    }
    return group;
}

std::shared_ptr<IStylesSet> namedSet(std::string const& name) {
    auto set = StyleFactory::CreateStylesSet();
    set->setName(name);
    set->initialize();
    return set;
}

TEST(StylesSetConcurrency, WorkersBuildAndLookUpWhileTheRenderThreadReleasesAndClears) {
    constexpr int kWorkers = 4;
    constexpr int kNames = 24;
    varmo::test::TestRenderView view;
    auto const manager = StyleFactory::CreateStyleManager(view);
    manager->initialize();
    // Built by the workers, as a style document's set is.
    auto const tiles = namedSet("tiles");
    // One group object per worker and name, 4 x 24 = 96 in all, so four objects compete for each
    // name and the set may keep one.
    std::vector<std::vector<std::shared_ptr<IStyles>>> groups(kWorkers);
    for (auto& own : groups) {
        for (int n = 0; n < kNames; ++n) {
            own.push_back(lineGroup("g" + std::to_string(n)));
        }
    }

    // Polled without ordering, so that it adds no synchronisation that
    // would hide a race from the sanitizer.
    std::atomic<bool> stop{false};
    // The main loop waits until this reaches kWorkers, so its rounds overlap running workers.
    std::atomic<int> started{0};
    std::atomic<int> missing{0};
    auto lookUp = [&] {
        // What a tile importer does for every line it reads.
        for (const char* setName : {"city", "harbour", "default"}) {
            auto const set = manager->getStylesSet(setName);
            auto const group = set ? set->getStyles("roads") : nullptr;
            // A name just removed is answered by the default set and its default group, so a null
            // at any of these steps counts as a miss.
            if (!group || !group->getStyle(3) || !group->getImage()) {
                missing.fetch_add(1, std::memory_order_relaxed);
            }
        }
    };
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back([&, w] {
            started.fetch_add(1);
            for (int i = 0; i < kNames; ++i) {
                // Worker w starts at name 5 * w and wraps, so worker 3 begins at g15 and still
                // visits all 24 names; the workers meet on the same names at different moments.
                int const n = (i + w * 5) % kNames;
                tiles->addStyles(groups[static_cast<std::size_t>(w)][static_cast<std::size_t>(n)]);
                lookUp();
                auto const own = tiles->getStyles("g" + std::to_string(n));
                // Whichever worker's group was kept, it must already be baked when the set hands
                // it out.
                if (!own->getStyle(5) || !own->getImage() || !tiles->isValid()) {
                    missing.fetch_add(1, std::memory_order_relaxed);
                }
            }
            while (!stop.load(std::memory_order_relaxed)) {
                lookUp();
            }
        });
    }

    // The render thread: sets come and go, are released and cleared.
    while (started.load() < kWorkers) {
        std::this_thread::yield();
    }
    for (int round = 0; round < 300; ++round) {
        auto const set = namedSet(round % 2 == 0 ? "city" : "harbour");
        set->addStyles(lineGroup("roads"));
        manager->addStylesSet(set);
        // In odd rounds no set named city is held, since each round takes its own set out again;
        // the lookups then end at the default group's fallback style.
        if (!manager->getStylesSet("city")->getStyles("roads")->getStyle(0)) {
            missing.fetch_add(1, std::memory_order_relaxed);
        }
        if (round % 50 == 0) {
            tiles->getStyles("g" + std::to_string(round % kNames));
        }
        if (round % 3 == 0) {
            manager->clear();
        } else {
            manager->removeStylesSet(set);
            set->release(view.getGraphicsDevice());
        }
    }
    stop.store(true, std::memory_order_relaxed);
    for (auto& worker : workers) {
        worker.join();
    }

    EXPECT_EQ(missing.load(), 0);
    for (int n = 0; n < kNames; ++n) {
        int bakedCount = 0;
        std::shared_ptr<IStyles> bakedOne;
        for (auto const& own : groups) {
            if (own[static_cast<std::size_t>(n)]->getImage()) {
                ++bakedCount;
                bakedOne = own[static_cast<std::size_t>(n)];
            }
        }
        // Exactly one of the four groups of a name may be baked, and it must be the one the set
        // holds; the losers must never have been built.
        EXPECT_EQ(bakedCount, 1) << "g" << n;
        EXPECT_EQ(tiles->getStyles("g" + std::to_string(n)), bakedOne) << "g" << n;
    }
    tiles->release(view.getGraphicsDevice());
    EXPECT_EQ(tiles->getStyles("g0")->getName(), "default");
    manager->release();
}

// A thread's lookups made while it ends, after its cached entries are gone:
// an engine stopped by a static object's destructor at exit looks its style
// sets up once the main thread's thread-locals are destroyed.
IStyleManager* gEndingManager = nullptr;
std::atomic<int> gFoundWhileEnding{0};

// The destructor adds 1 for a name that is held and 1 for an unknown name answered by the default
// set, so 2 means that both lookups worked.
struct LooksUpWhenTheThreadEnds {
    ~LooksUpWhenTheThreadEnds() {
        auto const found = gEndingManager->getStylesSet("tiles");
        gFoundWhileEnding += found && found->getName() == "tiles" ? 1 : 0;
        gFoundWhileEnding +=
            gEndingManager->getStylesSet("missing") == gEndingManager->getDefaultStylesSet() ? 1 : 0;
    }
};

TEST(StylesSetConcurrency, LookupsStillAnswerWhileTheThreadsCacheIsDestroyed) {
    varmo::test::TestRenderView view;
    auto const manager = StyleFactory::CreateStyleManager(view);
    manager->initialize();
    manager->addStylesSet(namedSet("tiles"));
    gEndingManager = manager.get();
    gFoundWhileEnding = 0;
    std::thread([&] {
        // Made before the lookup cache, so destroyed after it.
        thread_local LooksUpWhenTheThreadEnds probe;
        static_cast<void>(&probe);
        EXPECT_EQ(manager->getStylesSet("tiles")->getName(), "tiles");
    }).join();
    // join() returns only after the thread's thread-local destructors have run, so the count is
    // final.
    EXPECT_EQ(gFoundWhileEnding.load(), 2);
    gEndingManager = nullptr;
    manager->release();
}

}  // namespace
