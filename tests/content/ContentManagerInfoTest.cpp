/*
 * Checks the download statistics, both the counters kept per type and in total and the text report
 * built from them. Most tests count through the shared ContentManagerInfo and read a
 * ContentLogInfo from getLogInfo(); others fill a ContentLogInfo directly to reach values that
 * counting would take too long to reach. The shared instance outlives a test, so it has to be
 * released between tests, and a pointer to it must be fetched again after Release().
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <set>
#include <thread>
#include <vector>

#include "varmo/content/ContentManagerInfo.h"

namespace varmo::content {
namespace {

// The heads name tries, done and size, the column order of each type's row.
const std::string kHeader = "\n*********************************\n\t\t시도\t완료\t용량\n";
const std::string kHitHeader = "\nhit a cache\n\tmemory\tdisk\n";

// Takes the size as text because its formatting is itself under test.
std::string totals(int tries, int downloads, std::string const& mebibytes) {
    return "\ttotal\n\t시도: " + std::to_string(tries) + "\n\t완료: " + std::to_string(downloads) +
           "\n\t용량: " + mebibytes + "\n\n";
}

class ContentManagerInfoTest : public ::testing::Test {
protected:
    // Releasing first as well drops counts left by tests outside this fixture.
    void SetUp() override { ContentManagerInfo::Release(); }
    void TearDown() override { ContentManagerInfo::Release(); }
};

TEST_F(ContentManagerInfoTest, FreshReportHasHeadsAndZeroTotalsOnly) {
    ContentLogInfo info = ContentManagerInfo::GetInstance()->getLogInfo();
    EXPECT_EQ(info.toString(), kHeader + totals(0, 0, "0") + kHitHeader);
    EXPECT_EQ(info.text, info.toString());
}

TEST_F(ContentManagerInfoTest, ReportListsEachTypeWithTriesDoneAndMebibytes) {
    ContentManagerInfo* stats = ContentManagerInfo::GetInstance();
    stats->addTryDownloadCount("font");
    stats->addTryDownloadCount("font");
    stats->addDoneCount("font");
    stats->addDownloadBytes("font", 1572864);
    stats->addTryDownloadCount("a-tile");
    // A separate counter from addDoneCount(): a-tile has one download here, yet its done column
    // stays 0.
    stats->addDownloadCount("a-tile");
    stats->addDownloadBytes("a-tile", 1);  // rounds to 0.000 MiB
    stats->addFileCachingHitCount("font");
    stats->addMemoryCachingHitCount("font");
    stats->addMemoryCachingHitCount("font");
    stats->addMemoryCachingHitCount("style");  // no file hits: not listed

    ContentLogInfo info = stats->getLogInfo();
    // Type rows come in name order and end in \r, not \n. For font, 1572864 / 1048576 gives 1.5;
    // the one byte of a-tile is too small to change the total.
    EXPECT_EQ(info.toString(), kHeader + "a-tile\t1\t0\t0\r" + "font\t2\t1\t1.5\r" +
                                   totals(3, 1, "1.5") + kHitHeader + "\tfont: 2\t1\n");
    EXPECT_EQ(stats->getDownloadBytes(), 1572865);
    EXPECT_EQ(stats->getDownloadBytes("font"), 1572864);
    EXPECT_EQ(stats->getTryDownloadCount(), 3);
    EXPECT_EQ(stats->getDownloadCount("a-tile"), 1);
    EXPECT_EQ(stats->getDonCount(), 1);
    // The total still includes the style hit that the report leaves out: 2 + 1.
    EXPECT_EQ(stats->getMomeryCachingHitCount(), 3);
    EXPECT_EQ(stats->getFileCachingHitCount("font"), 1);
}

TEST_F(ContentManagerInfoTest, MebibytesRoundToThousandthsAndDropTrailingZeros) {
    struct Case {
        std::int64_t bytes;
        const char* text;
    };
    // 524 bytes are 0.00049973 MiB and round to 0, while 525 are 0.00050068 and round to 0.001.
    // Six significant digits are printed, so 1234567 turns into exponent form.
    for (Case const& c : {Case{0, "0"}, Case{1048576, "1"}, Case{524, "0"}, Case{525, "0.001"},
                          Case{1048576LL * 3 / 4, "0.75"}, Case{1048576LL * 1234567, "1.23457e+06"},
                          Case{-524288, "-0.5"}}) {
        ContentLogInfo info;
        info.totalDownloadBytes = c.bytes;
        EXPECT_EQ(info.toString(), kHeader + totals(0, 0, c.text) + kHitHeader) << c.bytes;
    }
}

TEST_F(ContentManagerInfoTest, PerTypeGetterCreatesAZeroEntryThatShowsInTheReport) {
    ContentManagerInfo* stats = ContentManagerInfo::GetInstance();
    // Adds poi to the done counts only. Rows follow the try counts, so just font, read on the next
    // line, gets one.
    EXPECT_EQ(stats->getDoneCount("poi"), 0);
    EXPECT_EQ(stats->getTryDownloadCount("font"), 0);
    ContentLogInfo info = stats->getLogInfo();
    EXPECT_EQ(info.doneCounts.count("poi"), 1u);
    EXPECT_EQ(info.toString(), kHeader + "font\t0\t0\t0\r" + totals(0, 0, "0") + kHitHeader);
}

TEST_F(ContentManagerInfoTest, CopiesTakeCountersButNotText) {
    ContentLogInfo original;
    original.addCancelCount();
    // Fills the text of the original; otherwise the empty text of the copy would prove nothing.
    original.toString();
    ContentLogInfo const copy(original);
    EXPECT_EQ(copy.cancelCount, 1);
    EXPECT_TRUE(copy.text.empty());

    ContentLogInfo assigned;
    assigned.text = "own text";
    // Assignment keeps the target's text, so after it text need not match the counters until
    // toString() runs again.
    assigned = original;
    EXPECT_EQ(assigned.cancelCount, 1);
    EXPECT_EQ(assigned.text, "own text");
}

TEST_F(ContentManagerInfoTest, ReleaseThenGetInstanceGivesFreshCounters) {
    ContentManagerInfo::GetInstance()->addCancelCount();
    EXPECT_EQ(ContentManagerInfo::GetInstance()->getCancelCount(), 1);
    ContentManagerInfo::Release();
    EXPECT_EQ(ContentManagerInfo::GetInstance()->getCancelCount(), 0);
}

TEST_F(ContentManagerInfoTest, ByteTotalsPassTwoGibibytesAndSaturate) {
    ContentManagerInfo* stats = ContentManagerInfo::GetInstance();
    for (int i = 0; i < 3; ++i) {
        // Three times 4294967295 is 12884901885, which no 32-bit total could hold.
        stats->addDownloadBytes("tile", std::numeric_limits<unsigned int>::max());
    }
    EXPECT_EQ(stats->getDownloadBytes(), 3 * std::int64_t{std::numeric_limits<unsigned int>::max()});
    EXPECT_EQ(stats->getDownloadBytes("tile"), 3 * std::int64_t{std::numeric_limits<unsigned int>::max()});

    ContentLogInfo info;
    // Starts 5 below the limit, so adding 10 would overflow a signed value; both the total and the
    // type's own count must stop at the maximum.
    info.totalDownloadBytes = std::numeric_limits<std::int64_t>::max() - 5;
    info.downloadBytes["tile"] = std::numeric_limits<std::int64_t>::max() - 5;
    info.addDownloadBytes("tile", 10);
    EXPECT_EQ(info.totalDownloadBytes, std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(info.downloadBytes["tile"], std::numeric_limits<std::int64_t>::max());

    info.totalTryCount = std::numeric_limits<std::int32_t>::max();
    info.addTryDownloadCount("tile");
    EXPECT_EQ(info.totalTryCount, std::numeric_limits<std::int32_t>::max());
}

TEST(ContentLogMapTest, PlusAndMinusFollowTheKeysOfTheFirstMap) {
    auto const p = std::make_shared<ContentType const>("font");
    auto const q = std::make_shared<ContentType const>("font");  // same name, other key
    auto const r = std::make_shared<ContentType const>("tile");

    ContentLogMap result{{r, 42}};
    // p gives 5 - 7 = -2. q is only in the second map and is ignored, and r, already in the
    // result, keeps its 42.
    MinusLogMap(result, {{p, 5}}, {{p, 7}, {q, 1}});
    EXPECT_EQ(result, (ContentLogMap{{p, -2}, {r, 42}}));

    ContentLogMap sum;
    // A key missing from the second map counts as 0, so q stays 3.
    PlusLogMap(sum, {{p, 5}, {q, 3}}, {{p, 7}});
    EXPECT_EQ(sum, (ContentLogMap{{p, 12}, {q, 3}}));
}

TEST(ContentManagerInfoConcurrency, FirstCallsFromManyThreadsShareOneInstanceAndEveryCount) {
    // No fixture here, so the test releases the instance itself; the threads then compete to
    // create it.
    ContentManagerInfo::Release();
    constexpr int kThreads = 4;
    constexpr int kCounts = 2000;
    std::vector<ContentManagerInfo*> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&seen, t] {
            // Each thread writes only its own element of a vector sized beforehand, so seen needs
            // no lock.
            seen[t] = ContentManagerInfo::GetInstance();
            for (int i = 0; i < kCounts; ++i) {
                seen[t]->addTryDownloadCount("tile");
                seen[t]->addDownloadBytes("tile", 1u << 20);
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(std::set<ContentManagerInfo*>(seen.begin(), seen.end()).size(), 1u);
    EXPECT_EQ(ContentManagerInfo::GetInstance()->getTryDownloadCount("tile"), kThreads * kCounts);
    // The product is taken before the shift: 8000 << 20 is 8388608000, too large for int, hence
    // the 64-bit first factor.
    EXPECT_EQ(ContentManagerInfo::GetInstance()->getDownloadBytes(), std::int64_t{kThreads} * kCounts << 20);
    ContentManagerInfo::Release();
}

}  // namespace
}  // namespace varmo::content
