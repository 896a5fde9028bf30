#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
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

struct Read {
    std::size_t bytes;
    // Work items the read asks for: 0 decodes on the render thread.
    int works = 1;
    bool cancelled = false;
};

struct HandBackCase {
    char const* name;
    std::vector<Read> reads;
    int handBacks;
};

constexpr std::size_t kMiB = std::size_t{1} << 20;
constexpr std::size_t kDocument = 6 * kMiB;
constexpr std::size_t kTile = 300 * 1024;

// The freed memory of documents' work goes back to the system once their
// bodies add up to the bound, after the last one's work has let its body go;
// tiles' work, bodies read on the render thread and skipped work leave the
// kept memory alone, so that tiles keep finding it.
TEST(ReadSchedulerHandBack, ComesOnceDocumentsWhoseWorkRanAddUpAndTheirBodiesAreGone) {
    static_assert(3 * kDocument >= ReadScheduler::kHandBackEvery && 2 * kDocument < ReadScheduler::kHandBackEvery);
    std::size_t const underBound = ReadScheduler::kHandBackBytes - 1;
    HandBackCase const cases[] = {
        {"three documents", {{kDocument}, {kDocument}, {kDocument}}, 1},
        {"two documents", {{kDocument}, {kDocument}}, 0},
        {"six documents", std::vector<Read>(6, Read{kDocument}), 2},
        {"documents of two works each", std::vector<Read>(3, Read{kDocument, 2}), 1},
        {"bodies at the document bound",
         std::vector<Read>(ReadScheduler::kHandBackEvery / ReadScheduler::kHandBackBytes,
                           Read{ReadScheduler::kHandBackBytes}),
         1},
        {"bodies just under it", std::vector<Read>(8, Read{underBound}), 0},
        {"tiles between two documents",
         {{kDocument}, {kTile}, {kTile}, {kTile}, {kTile}, {kTile}, {kTile}, {kTile}, {kTile}, {kDocument}}, 0},
        {"documents read on the render thread", std::vector<Read>(3, Read{kDocument, 0}), 0},
        {"a document whose work was skipped", {{kDocument}, {kDocument}, {kDocument, 1, true}}, 0},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const worker = std::make_shared<base::invoke::InvokableWorker>();
        auto const completions = std::make_shared<base::invoke::InvokableWorker>();
        ReadScheduler scheduler;
        int handBacks = 0;
        int bodiesHeldAtHandBack = 0;
        std::vector<std::weak_ptr<Body>> bodies;
        scheduler.setHandBack([&] {
            ++handBacks;
            for (auto const& body : bodies) {
                bodiesHeldAtHandBack += body.expired() ? 0 : 1;
            }
        });
        scheduler.start({worker}, completions);

        int worked = 0;
        int expectedWorks = 0;
        for (auto const& read : c.reads) {
            std::vector<ReadScheduler::CommandPtr> commands;
            {
                auto const held = std::make_shared<Body>();
                bodies.push_back(held);
                scheduler.queueRead("poi", read.bytes, std::make_shared<base::command::Task>([&, held] {
                    // The first work decodes the body; a later one builds on
                    // what it made.
                    for (int i = 0; i < read.works; ++i) {
                        auto const decoded = i == 0 ? held : nullptr;
                        commands.push_back(scheduler.requestProcessing(
                            std::make_shared<ReadScheduler::Work>([&worked, decoded] { ++worked; }),
                            std::make_shared<ReadScheduler::Work>([] {}), base::invoke::PriorityNormal));
                    }
                }));
            }
            ASSERT_TRUE(scheduler.runReads([] { return true; }));
            if (read.cancelled) {
                for (auto const& command : commands) {
                    command->cancel();
                }
            } else {
                expectedWorks += read.works;
            }
            commands.clear();
            while (!worker->isIdle() || !completions->isIdle()) {
                worker->execute();
                completions->execute();
            }
        }
        EXPECT_EQ(worked, expectedWorks);
        EXPECT_EQ(handBacks, c.handBacks);
        EXPECT_EQ(bodiesHeldAtHandBack, 0);
        EXPECT_EQ(scheduler.backlog()("poi"), 0u);
    }
}

// The render thread's worker, noting the layer's backlog as each completion
// reaches it: the moment a frame may take the completion up and ask the
// downloader for the layer's next bodies.
class CompletionsSeeingTheBacklog : public base::invoke::InvokableWorker {
public:
    explicit CompletionsSeeingTheBacklog(std::function<std::size_t(std::string const&)> backlog)
        : _backlog(std::move(backlog)) {}
    void invoke(base::invoke::CommandPtr const& command, base::invoke::Priority priority) override {
        seen.push_back(_backlog("poi"));
        InvokableWorker::invoke(command, priority);
    }
    std::vector<std::size_t> seen;

private:
    std::function<std::size_t(std::string const&)> _backlog;
};

// A body leaves its layer's backlog once the first work its read asked for
// has run, before that work's completion is queued: whoever takes the
// completion up finds only the bodies still waiting counted.
TEST(ReadSchedulerBacklog, ABodyIsOffTheBacklogBeforeItsWorksCompletionIsQueued) {
    struct Case {
        char const* name;
        std::vector<Read> reads;
        std::vector<std::size_t> seen;  // the backlog as each completion is queued
    };
    Case const cases[] = {
        {"one work a body", {{kDocument}, {kTile}}, {kTile, 0}},
        {"two works a body", {{kDocument, 2}, {kTile}}, {kTile, kTile, 0}},
        {"the first body's work skipped", {{kDocument, 1, true}, {kTile}}, {0}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const worker = std::make_shared<base::invoke::InvokableWorker>();
        ReadScheduler scheduler;
        auto const completions = std::make_shared<CompletionsSeeingTheBacklog>(scheduler.backlog());
        scheduler.setHandBack(nullptr);
        scheduler.start({worker}, completions);
        std::vector<ReadScheduler::CommandPtr> skipped;
        for (auto const& read : c.reads) {
            scheduler.queueRead("poi", read.bytes, std::make_shared<base::command::Task>([&] {
                for (int i = 0; i < read.works; ++i) {
                    auto command = scheduler.requestProcessing(std::make_shared<ReadScheduler::Work>([] {}),
                                                               std::make_shared<ReadScheduler::Work>([] {}),
                                                               base::invoke::PriorityNormal);
                    if (read.cancelled) {
                        skipped.push_back(command);
                    }
                }
            }));
        }
        ASSERT_TRUE(scheduler.runReads([] { return true; }));
        for (auto const& command : skipped) {
            command->cancel();
        }
        while (!worker->isIdle() || !completions->isIdle()) {
            worker->execute();
            completions->execute();
        }
        EXPECT_EQ(completions->seen, c.seen);
        EXPECT_EQ(scheduler.backlog()("poi"), 0u);
    }
}

}  // namespace
}  // namespace varmo::test
