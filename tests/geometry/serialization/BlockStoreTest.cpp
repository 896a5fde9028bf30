// The tile importer's block store: what it keeps, what it gives to whom, and
// that the importer's blocks go back to it once their byte arrays are
// dropped and serve the next import.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "varmo/geometry/builder/BlockStore.h"
#include "varmo/geometry/builder/PackedBuffers.h"

namespace {

using varmo::geometry::builder::BlockStore;
using varmo::geometry::builder::PackedBuffers;

constexpr std::size_t K = BlockStore::kMinBytes;

// An array handed back is given to a later request of its size class or of
// the class below (at most twice the room asked for), and to no other.
TEST(BlockStore, GivesAKeptArrayToItsSizeClassOrTheOneBelow) {
    struct Case {
        char const* what;
        std::size_t kept;
        std::size_t asked;
        bool reused;
    };
    Case const cases[] = {
        {"the same size", 2 * K, 2 * K, true},
        {"a smaller size of the same class", 2 * K, K + 1, true},
        {"the class below", 2 * K, K, true},
        {"two classes below", 4 * K, K, false},
        {"a size past the class", 2 * K, 2 * K + 1, false},
        {"below the smallest class", K, K - 1, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        BlockStore store(16 * K);
        BlockStore::Array const first = store.take(c.kept);
        EXPECT_EQ(first.capacity, c.kept);
        store.give(first);
        ASSERT_EQ(store.keptArrays(), 1u);
        BlockStore::Array const second = store.take(c.asked);
        EXPECT_EQ(second.data == first.data, c.reused);
        EXPECT_GE(second.capacity, c.asked);
        EXPECT_EQ(store.keptArrays(), c.reused ? 0u : 1u);
        store.give(second);
    }
}

// Handed back, an array is kept only while the kept ones stay within the
// bound, counted by their whole sizes; arrays below the smallest class are
// never kept. Cleared, the store keeps nothing.
TEST(BlockStore, KeepsWithinItsBoundUntilCleared) {
    struct Case {
        char const* what;
        std::size_t size;
        std::size_t keptBytesAfter;
    };
    Case const cases[] = {
        {"under the bound", 2 * K, 2 * K},
        {"up to the bound", K, 3 * K},
        {"past the bound", K, 3 * K},
        {"below the smallest class", K / 2, 3 * K},
    };
    BlockStore store(3 * K);
    std::vector<BlockStore::Array> taken;
    for (Case const& c : cases) {
        taken.push_back(store.take(c.size));
    }
    for (std::size_t i = 0; i < taken.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        store.give(taken[i]);
        EXPECT_EQ(store.keptBytes(), cases[i].keptBytesAfter);
    }
    EXPECT_EQ(store.keptArrays(), 2u);
    store.clear();
    EXPECT_EQ(store.keptBytes(), 0u);
    EXPECT_EQ(store.keptArrays(), 0u);
}

// A tile's block arrays stay with its meshes' data until that is dropped,
// then go back to the store (those of a size class), and the next tile's
// blocks of the same sizes are made in them.
TEST(BlockStore, TileBlocksGoBackWhenDroppedAndServeTheNextTile) {
    constexpr std::size_t kVertexSize = 44;
    constexpr int kBuffers = 40;
    BlockStore store(std::size_t(16) << 20);
    auto import = [&store] {
        std::vector<unsigned char> vertices(1000 * kVertexSize, 7);
        std::vector<std::uint16_t> indices(1500, 3);
        PackedBuffers blocks(kVertexSize, 65534, 48000, &store);
        blocks.expect(kBuffers * 1000, kBuffers * 1500);
        for (int i = 0; i < kBuffers; ++i) {
            blocks.add(vertices.data(), 1000, indices.data(), 1500, nullptr);
        }
        return blocks.take();
    };
    // The arrays of the blocks' byte arrays that are large enough to keep.
    auto keepable = [](std::vector<PackedBuffers::Taken> const& blocks) {
        std::vector<void const*> arrays;
        for (auto const& block : blocks) {
            for (auto const& bytes : {block.vertices, block.indices}) {
                if (bytes->getLength() >= K) {
                    arrays.push_back(bytes->getBegin());
                }
            }
        }
        return arrays;
    };
    auto first = import();
    ASSERT_EQ(first.size(), 2u) << "40 buffers of 1,500 indices fill more than one block of 48,000";
    auto const arrays = keepable(first);
    ASSERT_EQ(arrays.size(), 3u) << "the second block's 12,000 indices are the allocator's";
    EXPECT_EQ(store.keptArrays(), 0u) << "the arrays are the meshes' data's until it goes";
    first.clear();
    EXPECT_EQ(store.keptArrays(), arrays.size());

    auto second = import();
    EXPECT_EQ(store.keptArrays(), 0u);
    for (void const* made : keepable(second)) {
        EXPECT_NE(std::find(arrays.begin(), arrays.end(), made), arrays.end());
    }
}

}  // namespace
