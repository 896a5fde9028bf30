// The drawing heap: what a frame's driver scratch frees stays in the heap for
// the next frame, unless the environment tunes the allocator itself.
#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "varmo/platform/DrawingHeap.h"

namespace varmo::platform {
namespace {

TEST(DrawingHeapTest, TheEnvironmentsOwnTuningStands) {
    struct Case {
        char const* tunables;
        char const* trim;
        char const* mmap;
        bool tuned;
    };
    Case const cases[] = {
        {nullptr, nullptr, nullptr, false},
        {"glibc.cpu.hwcaps=-AVX2", nullptr, nullptr, false},
        {"glibc.malloc.trim_threshold=1048576", nullptr, nullptr, true},
        {"glibc.rtld.nns=2:glibc.malloc.tcache_count=0", nullptr, nullptr, true},
        {nullptr, "1048576", nullptr, true},
        {nullptr, nullptr, "65536", true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.tunables ? c.tunables : "(no tunables)");
        EXPECT_EQ(allocatorTunedByEnvironment(c.tunables, c.trim, c.mmap), c.tuned);
    }
}

// A frame of driver scratch: many 64 KB blocks, about 24 MB, written and
// freed. The heap they came from must not shrink when they are freed.
TEST(DrawingHeapTest, AFramesScratchIsKeptForTheNextFrame) {
    if (!keepDrawingHeap()) {
        GTEST_SKIP() << "the environment tunes the allocator";
    }
    constexpr std::size_t kBlock = 64 * 1024;
    constexpr int kBlocks = 384;
    std::vector<void*> blocks;
    blocks.reserve(kBlocks);
    for (int i = 0; i < kBlocks; ++i) {
        blocks.push_back(std::malloc(kBlock));
        ASSERT_NE(blocks.back(), nullptr);
        std::memset(blocks.back(), i, kBlock);
    }
    std::size_t const grown = mallinfo2().arena;
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) {
        std::free(*it);
    }
    std::size_t const afterFree = mallinfo2().arena;
    EXPECT_GE(afterFree + kBlock, grown) << "the heap gave back " << (grown - afterFree) / 1024
                                        << " KB of a frame's scratch";
}

}  // namespace
}  // namespace varmo::platform
