#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "FrameLog.h"
#include "support/ScopedTempDir.h"

namespace varmo::demo {
namespace {

using std::chrono::milliseconds;

FrameRecord record(int beganMs, int renderMs, int presentMs, bool drawn, bool ran = true) {
    FrameRecord r;
    r.began = base::time::TimePoint(milliseconds(beganMs));
    r.render = milliseconds(renderMs);
    r.present = milliseconds(presentMs);
    r.drawn = drawn;
    r.ran = ran;
    return r;
}

TEST(FrameLog, PercentilesAreNearestRank) {
    struct Case {
        std::vector<double> values;
        double p;
        double expected;
    };
    std::vector<Case> const cases = {
        {{}, 50, 0.0},
        {{7}, 99, 7.0},
        {{4, 1, 3, 2}, 50, 2.0},
        {{4, 1, 3, 2}, 75, 3.0},
        {{4, 1, 3, 2}, 76, 4.0},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 90, 9.0},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 99, 10.0},
    };
    for (auto const& c : cases) {
        EXPECT_DOUBLE_EQ(FrameLog::percentile(c.values, c.p), c.expected) << c.values.size() << " @" << c.p;
    }
}

TEST(FrameLog, SeparatesDrawnFromIdleFramesAndSkipsTicksThatCouldNotRun) {
    FrameLog log;
    log.add(record(0, 10, 2, true));
    log.add(record(16, 1, 0, false));
    log.add(record(20, 50, 50, true, false));  // could not run: not counted
    log.add(record(33, 20, 4, true));
    log.add(record(50, 2, 0, false));

    ASSERT_EQ(log.entries().size(), 4u);
    EXPECT_DOUBLE_EQ(log.entries()[0].intervalMs, 0.0);
    EXPECT_DOUBLE_EQ(log.entries()[2].intervalMs, 17.0);

    auto const drawn = log.frameTimes(true);
    EXPECT_EQ(drawn.count, 2u);
    EXPECT_DOUBLE_EQ(drawn.p50, 12.0);
    EXPECT_DOUBLE_EQ(drawn.max, 24.0);
    auto const idle = log.frameTimes(false);
    EXPECT_EQ(idle.count, 2u);
    EXPECT_DOUBLE_EQ(idle.p99, 2.0);
    auto const intervals = log.intervals();
    EXPECT_EQ(intervals.count, 3u);
    EXPECT_DOUBLE_EQ(intervals.p50, 17.0);

    test::ScopedTempDir dir("frame-log");
    ASSERT_TRUE(log.write(dir.file("frames.txt")));
    std::ifstream in(dir.file("frames.txt"));
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str().rfind("frame interval_ms render_ms present_ms drawn\n0 0.000 10.000 2.000 1\n", 0), 0u);
    EXPECT_NE(text.str().find("# drawn      n=2"), std::string::npos) << text.str();
    EXPECT_FALSE(log.write(dir.file("missing/frames.txt")));
}

}  // namespace
}  // namespace varmo::demo
