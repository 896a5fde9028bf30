// The lifecycle every API object shares, on probe objects over a test view.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/api/ApiObjectTestSupport.h"
#include "support/LogCapture.h"
#include "support/TestRenderView.h"

namespace varmo::test::api {
namespace {

using Entries = std::vector<std::string>;

class ApiObjectBaseTest : public ::testing::Test {
protected:
    std::shared_ptr<ProbeObject> make(std::string const& name = "object") {
        return std::make_shared<ProbeObject>(nullptr, &view, name, journal);
    }

    TestRenderView view;
    Journal journal;
};

// A second thread calls `step` while the initialisation hook is running; the
// hook gives it time to get through, which it must not while the hook runs.
TEST_F(ApiObjectBaseTest, InitializeHoldsTheLockThroughItsHook) {
    struct Case {
        char const* name;
        std::function<void(ProbeObject&, bool&)> step;
        Entries journal;
    };
    std::vector<Case> const cases = {
        {"isInitialize", [](ProbeObject& o, bool& seen) { seen = o.isInitialize(); }, {"object:initialize"}},
        {"release",
         [](ProbeObject& o, bool& seen) {
             o.release();
             seen = !o.isInitialize();
         },
         {"object:initialize", "object:release"}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        journal.clear();
        auto object = make();
        std::mutex mutex;
        std::condition_variable changed;
        bool entered = false;
        bool through = false;
        bool throughDuringHook = false;
        object->onInitialize = [&] {
            std::unique_lock<std::mutex> lock(mutex);
            entered = true;
            changed.notify_all();
            changed.wait_for(lock, std::chrono::milliseconds(300), [&] { return through; });
            throughDuringHook = through;
        };
        bool seen = false;
        std::thread other([&] {
            {
                std::unique_lock<std::mutex> lock(mutex);
                changed.wait(lock, [&] { return entered; });
            }
            c.step(*object, seen);
            std::lock_guard<std::mutex> lock(mutex);
            through = true;
            changed.notify_all();
        });
        object->initialize();
        other.join();
        EXPECT_FALSE(throughDuringHook) << "the other thread did not wait for the hook";
        EXPECT_TRUE(seen);
        EXPECT_EQ(journal.entries(), c.journal);
    }
}

TEST_F(ApiObjectBaseTest, ThrowingInitializeIsLoggedAndLeavesTheObjectInitialisedOnce) {
    LogCapture log;
    auto object = make("broken");
    object->onInitialize = [] { throw std::runtime_error("no geometry"); };
    EXPECT_FALSE(object->isInitializeFailed());
    object->initialize();
    EXPECT_EQ(log.count("fail to initialize broken"), 1u);
    EXPECT_TRUE(object->isInitialize());
    EXPECT_TRUE(object->isInitializeFailed());
    object->initialize();
    EXPECT_EQ(journal.entries(), (Entries{"broken:initialize"})) << "a second initialize does nothing";

    auto sound = make("sound");
    sound->initialize();
    EXPECT_FALSE(sound->isInitializeFailed());
}

TEST_F(ApiObjectBaseTest, EnableAndDisableFollowTheirFlags) {
    auto object = make();
    object->enable();
    EXPECT_FALSE(object->isEnable()) << "not initialised";
    object->initialize();
    object->enable();
    object->enable();
    EXPECT_TRUE(object->isEnable());
    EXPECT_FALSE(object->lockHeldInEnable.load()) << "the enable hook runs outside the lock";
    object->disable();
    object->disable();
    EXPECT_FALSE(object->isEnable());
    EXPECT_FALSE(object->enabledSeenInDisable.load()) << "the flag is cleared before the disable hook";
    EXPECT_EQ(journal.entries(), (Entries{"object:initialize", "object:enable", "object:disable"}));
}

TEST_F(ApiObjectBaseTest, ReleaseActsOnceOnAnInitialisedObjectWithItsView) {
    {
        auto object = make();
        object->release();
        EXPECT_TRUE(journal.entries().empty()) << "never initialised";
        object->initialize();
        object->enable();
        object->release();
        object->release();
        EXPECT_EQ(journal.entries(),
                  (Entries{"object:initialize", "object:enable", "object:disable", "object:release"}));
        EXPECT_FALSE(object->isEnable());
        EXPECT_FALSE(object->isInitialize());
        EXPECT_EQ(object->getRenderView(), nullptr);
    }
    journal.clear();
    {
        auto viewless = std::make_shared<ProbeObject>(nullptr, nullptr, "viewless", journal);
        viewless->initialize();
        viewless->release();
        EXPECT_TRUE(viewless->isInitialize()) << "an object without a view is not released";
    }
    EXPECT_EQ(journal.entries(), (Entries{"viewless:initialize"})) << "destruction runs no hook";
}

TEST_F(ApiObjectBaseTest, ThrowingReleaseIsLoggedAndActsOnce) {
    LogCapture log;
    auto object = make("stuck");
    object->onRelease = [] { throw std::runtime_error("busy"); };
    object->initialize();
    object->release();
    object->release();
    EXPECT_EQ(log.count("fail to release stuck"), 1u);
    EXPECT_FALSE(object->isInitialize());
    EXPECT_EQ(object->getRenderView(), nullptr);
    EXPECT_EQ(journal.entries(), (Entries{"stuck:initialize", "stuck:release"}));
}

TEST_F(ApiObjectBaseTest, ObjectDefaults) {
    auto object = make("named");
    EXPECT_EQ(object->getName(), "named");
    EXPECT_FALSE(object->isEnable());
    EXPECT_FALSE(object->isInitialize());
    EXPECT_EQ(object->memberwiseClone(), nullptr);
    try {
        (void)object->toString();
        ADD_FAILURE() << "toString did not throw";
    } catch (std::logic_error const& e) {
        EXPECT_STREQ(e.what(), "not implemented");
    }
}

}  // namespace
}  // namespace varmo::test::api
