// Its own executable: the settings hold for the whole process.
#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <thread>

#include "varmo/base/toolkit/HeapTuning.h"

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kOwnAllocator = true;
#else
constexpr bool kOwnAllocator = false;
#endif

// A tile's buffers are made on a content worker and freed on the render
// thread: the freed memory must stay in the process for the next tile rather
// than be unmapped and faulted in again.
TEST(HeapTuning, BlockMadeOnAWorkerAndFreedElsewhereStaysInTheProcess) {
    if (kOwnAllocator) {
        GTEST_SKIP() << "a sanitizer's allocator keeps its own settings";
    }
    ASSERT_TRUE(varmo::base::toolkit::KeepFreedHeapMemory());
    // What the content road asks before it hands a document's freed memory back.
    EXPECT_TRUE(varmo::base::toolkit::KeepsFreedHeapMemory());
    constexpr std::size_t kBlock = 8u << 20;
    void* block = nullptr;
    std::thread([&block] {
        block = std::malloc(kBlock);
        ASSERT_NE(block, nullptr);
        std::memset(block, 1, kBlock);
    }).join();
    ASSERT_NE(block, nullptr);
    auto const before = mallinfo2();
    std::free(block);
    auto const after = mallinfo2();
    EXPECT_EQ(after.hblkhd, before.hblkhd) << "the block had a mapping of its own";
    EXPECT_GE(after.fordblks, before.fordblks + kBlock) << "the freed block was handed back";
}

}  // namespace
