#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "varmo/base/invoke/InvokableWorker.h"
#include "varmo/content/ReadScheduler.h"

namespace varmo::test {
namespace {

using content::ReadScheduler;

// Stands for a downloaded body: the work that decodes it holds it alone.
struct Body {};

struct HandBackCase {
    char const* name;
    std::size_t bytes;
    // Work items the read asks for: 0 decodes on the render thread.
    int works;
    bool cancelled;
    int handBacks;
};

// The freed memory of a document's work goes back to the system once per
// document, after its work has let the body go; a tile's work, a body read
// on the render thread and a skipped work leave the kept memory alone, so
// that tiles keep finding it.
TEST(ReadSchedulerHandBack, ComesOncePerDocumentSizedBodyAfterItsWorkLetTheBodyGo) {
    constexpr std::size_t kMiB = std::size_t{1} << 20;
    HandBackCase const cases[] = {
        {"a document's work", 6 * kMiB, 1, false, 1},
        {"a document's two works", 6 * kMiB, 2, false, 1},
        {"a body at the bound", ReadScheduler::kHandBackBytes, 1, false, 1},
        {"a body just under it", ReadScheduler::kHandBackBytes - 1, 1, false, 0},
        {"a tile's work", 300 * 1024, 1, false, 0},
        {"a document read on the render thread", 6 * kMiB, 0, false, 0},
        {"a document's work cancelled before it ran", 6 * kMiB, 1, true, 0},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const worker = std::make_shared<base::invoke::InvokableWorker>();
        auto const completions = std::make_shared<base::invoke::InvokableWorker>();
        ReadScheduler scheduler;
        int handBacks = 0;
        int bodiesHeldAtHandBack = 0;
        std::weak_ptr<Body> body;
        scheduler.setHandBack([&] {
            ++handBacks;
            bodiesHeldAtHandBack += body.expired() ? 0 : 1;
        });
        scheduler.start({worker}, completions);

        int worked = 0;
        int completed = 0;
        {
            auto const held = std::make_shared<Body>();
            body = held;
            std::vector<ReadScheduler::CommandPtr> commands;
            scheduler.queueRead("poi", c.bytes, std::make_shared<base::command::Task>([&, held] {
                // The first work decodes the body; a later one builds on
                // what it made.
                for (int i = 0; i < c.works; ++i) {
                    auto const decoded = i == 0 ? held : nullptr;
                    commands.push_back(scheduler.requestProcessing(
                        std::make_shared<ReadScheduler::Work>([&worked, decoded] { ++worked; }),
                        std::make_shared<ReadScheduler::Work>([&completed] { ++completed; }),
                        base::invoke::PriorityNormal));
                }
            }));
            ASSERT_TRUE(scheduler.runReads([] { return true; }));
            if (c.cancelled) {
                for (auto const& command : commands) {
                    command->cancel();
                }
            }
        }
        while (!worker->isIdle() || !completions->isIdle()) {
            worker->execute();
            completions->execute();
        }
        EXPECT_EQ(worked, c.cancelled ? 0 : c.works);
        EXPECT_EQ(handBacks, c.handBacks);
        EXPECT_EQ(bodiesHeldAtHandBack, 0);
        EXPECT_EQ(scheduler.backlog()("poi"), 0u);
    }
}

}  // namespace
}  // namespace varmo::test
