/*
 * Tests rectangle packing from the bottom up: the splitting tree of PackNode, the fixed and
 * growing packers built over it, and the executors that collect sizes and pack them in one run.
 * Expected positions are worked out by hand for small cases, while random sequences are judged by
 * the layout rules in expectValidLayout. Two kinds of rectangle must be kept apart: pack returns
 * the cell with padding, and getRects of the flexible packer holds the image without it. A packer
 * is reset before its first pack, and a refusal is reported as Rect::Zero.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "fixtures/Random.h"
#include "support/LogCapture.h"
#include "varmo/image/packer/FixedPacker.h"
#include "varmo/image/packer/FlexiblePacker.h"
#include "varmo/image/packer/PackExecutor.h"
#include "varmo/image/packer/PackNode.h"

namespace varmo::base::toolkit {
// Readable failures for rectangle comparisons.
void PrintTo(RectangleT<int> const& r, std::ostream* os) {
    *os << "(" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << ")";
}
}  // namespace varmo::base::toolkit

namespace {

using namespace varmo::image::packer;
using varmo::test::LogCapture;
using Rect = PackNode::Rectangle;
using Size = PackNode::Size;

// 2^30 is the largest power of two that a signed 32-bit int can hold, and rectangles store their
// sides as int. The limit tests sit on this value and just beside it.
constexpr unsigned int kGiB = 1u << 30;

// Turns an image rectangle into its padded cell: (1, 1, 10, 10) grown by 1 is (0, 0, 12, 12). A
// negative amount goes the other way, from the cell back to the image.
Rect grown(Rect const& r, int by) { return Rect(r.x - by, r.y - by, r.width + 2 * by, r.height + 2 * by); }

// The comparisons are strict, so cells that share an edge don't count as overlapping: (0, 0, 4, 4)
// and (4, 0, 4, 4) give 4 < 4, which is false. The sums are made in 64 bits because x + width may
// pass the range of int.
bool overlap(Rect const& a, Rect const& b) {
    return std::int64_t{a.x} < std::int64_t{b.x} + b.width && std::int64_t{b.x} < std::int64_t{a.x} + a.width &&
           std::int64_t{a.y} < std::int64_t{b.y} + b.height && std::int64_t{b.y} < std::int64_t{a.y} + a.height;
}

// The far edges may touch the atlas border: a cell at x 52 with width 12 ends at 64 and still lies
// inside an atlas 64 wide.
bool inside(Rect const& r, Size const& atlas) {
    return r.x >= 0 && r.y >= 0 && std::int64_t{r.x} + r.width <= atlas.width &&
           std::int64_t{r.y} + r.height <= atlas.height;
}

// The padded cells of `images` lie inside the atlas and never overlap.
void expectValidLayout(std::vector<Rect> const& images, std::vector<Size> const& sizes, Size const& atlas,
                       int padding, const char* what) {
    // Both lists are indexed together below, so unequal lengths must stop the check here. An
    // ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(images.size(), sizes.size()) << what;
    for (std::size_t i = 0; i < images.size(); ++i) {
        EXPECT_EQ(static_cast<unsigned int>(images[i].width), sizes[i].width) << what << " image " << i;
        EXPECT_EQ(static_cast<unsigned int>(images[i].height), sizes[i].height) << what << " image " << i;
        // Padding belongs to the image that asked for it, so two neighbours are kept apart by
        // twice the padding. Testing the grown cells against each other enforces that, where
        // testing the bare images would let their borders overlap.
        Rect const cell = grown(images[i], padding);
        EXPECT_TRUE(inside(cell, atlas)) << what << " image " << i;
        for (std::size_t j = 0; j < i; ++j) {
            // Empty images may share a point; they take no room.
            if (sizes[i].width * sizes[i].height == 0 || sizes[j].width * sizes[j].height == 0) continue;
            EXPECT_FALSE(overlap(cell, grown(images[j], padding))) << what << " images " << j << " and " << i;
        }
    }
}

TEST(PackNode, SplitsAlongTheLargerSpareSide) {
    // 12 x 12 into 64 x 64: equal spare sides split top and bottom.
    PackNode root(Rect(0, 0, 64, 64));
    // Both spare sides are 64 - 12 = 52. The root is cut into a top strip 64 x 12 and a lower part
    // 64 x 52, then the strip is cut at x = 12 to leave a node of exactly the size asked for.
    PackNode* first = root.insert(Size(12u, 12u));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getRect(), Rect(0, 0, 12, 12));
    EXPECT_FALSE(root.isLeaf());
    // What is left: (12, 0, 52, 12) to the right and (0, 12, 64, 52) below.
    PackNode* right = root.insert(Size(52u, 12u));
    PackNode* below = root.insert(Size(64u, 52u));
    ASSERT_NE(right, nullptr);
    ASSERT_NE(below, nullptr);
    EXPECT_EQ(right->getRect(), Rect(12, 0, 52, 12));
    EXPECT_EQ(below->getRect(), Rect(0, 12, 64, 52));
    EXPECT_EQ(root.insert(Size(1u, 1u)), nullptr);

    // A wider spare width splits side by side.
    PackNode wide(Rect(5, 7, 100, 10));
    // The spare width is 100 - 10 = 90 and the spare height 0, so one vertical cut is enough. The
    // origin (5, 7) must carry over to the children: the second one starts at 5 + 10 = 15.
    EXPECT_EQ(wide.insert(Size(10u, 10u))->getRect(), Rect(5, 7, 10, 10));
    EXPECT_EQ(wide.insert(Size(90u, 10u))->getRect(), Rect(15, 7, 90, 10));
}

TEST(PackNode, ExactSizeOccupiesTheLeafItself) {
    PackNode leaf(Rect(0, 0, 10, 10));
    // With nothing to spare no split is made, and the node returned is the one that was asked. It
    // stays a leaf, so hasImage is what tells it apart from a free one.
    EXPECT_EQ(leaf.insert(Size(10u, 10u)), &leaf);
    EXPECT_TRUE(leaf.isLeaf());
    EXPECT_TRUE(leaf.hasImage());
    EXPECT_EQ(leaf.insert(Size(1u, 1u)), nullptr);
    // initialize frees it again.
    leaf.initialize(Rect(0, 0, 4, 4));
    EXPECT_FALSE(leaf.hasImage());
    EXPECT_EQ(leaf.insert(Size(5u, 1u)), nullptr);
    // The refusal of the 5-wide size must not have marked or split the node, or this exact fit
    // would fail.
    EXPECT_EQ(leaf.insert(Size(4u, 4u)), &leaf);
}

TEST(PackNode, RemovedChildrenTakeNothing) {
    PackNode root(Rect(0, 0, 8, 8));
    // The insert is here to split the root and give it children to remove. Afterwards the root
    // still counts as split, so it takes nothing even though the area looks empty; only a fresh
    // initialize is shown to free a node.
    ASSERT_NE(root.insert(Size(2u, 2u)), nullptr);
    root._doremoveReference();
    EXPECT_FALSE(root.isLeaf());
    EXPECT_EQ(root.insert(Size(1u, 1u)), nullptr);
}

TEST(FlexiblePacker, PowerOfTwo) {
    struct {
        unsigned int in, out;
    } const cases[] = {{0, 2}, {1, 1}, {2, 2}, {3, 4}, {4, 4}, {5, 8}, {1000, 1024}, {kGiB, kGiB}, {kGiB + 1, 2 * kGiB}};
    // The result is the smallest power of two not below the input, with 0 as the exception that
    // gives 2. The last case, 2^30 + 1, gives 2^31, which fits in an unsigned int but not in a
    // rectangle's int.
    for (auto const& c : cases) EXPECT_EQ(FlexiblePacker::_getPowerNumber(c.in), c.out) << c.in;
}

TEST(FlexiblePacker, PaddingSurroundsEveryImage) {
    for (int kind = 0; kind < 2; ++kind) {
        FixedPacker fixed(64, 64, 100);
        FlexiblePacker flexible(64, 64, 100);
        PackerBase& packer = kind == 0 ? static_cast<PackerBase&>(fixed) : flexible;
        // The padding is set before reset, then a 10 x 10 image takes a cell of 10 + 2 * 1 = 12 a
        // side. Both packers are driven through PackerBase, so they must agree on the cell they
        // return.
        packer.setPadding(1);
        packer.reset();
        EXPECT_EQ(packer.pack(Size(10u, 10u)), Rect(0, 0, 12, 12)) << kind;
        EXPECT_EQ(packer.getSize(), Size(64u, 64u));
        EXPECT_EQ(packer.getReserved(), 100u);
    }
    FlexiblePacker packer(64, 64, 100);
    packer.setPadding(1);
    packer.reset();
    packer.pack(Size(10u, 10u));
    ASSERT_EQ(packer.getRects().size(), 1u);
    // The recorded rectangle leaves the border out: the cell starts at (0, 0), the image one pixel
    // further in.
    EXPECT_EQ(packer.getRects()[0], Rect(1, 1, 10, 10));
}

TEST(FlexiblePacker, GrowsInPowersOfTwo) {
    FlexiblePacker packer(64, 64, 100);
    packer.reset();
    // The empty atlas is replaced by one just large enough.
    EXPECT_EQ(packer.pack(Size(100u, 20u)), Rect(0, 0, 100, 20));
    EXPECT_EQ(packer.getSize(), Size(128u, 32u));
    // Taller than the atlas: down to 128 x 64, still no room; wider than
    // tall: down again to 128 x 128.
    EXPECT_EQ(packer.pack(Size(64u, 64u)), Rect(0, 20, 64, 64));
    EXPECT_EQ(packer.getSize(), Size(128u, 128u));
    EXPECT_EQ(packer.getRects(), (std::vector<Rect>{Rect(0, 0, 100, 20), Rect(0, 20, 64, 64)}));

    // Wider than the atlas only: the width becomes the image's power of two.
    EXPECT_EQ(packer.pack(Size(300u, 10u)).width, 300);
    EXPECT_EQ(packer.getSize(), Size(512u, 128u));

    // reset starts again from the construction size.
    packer.reset();
    EXPECT_EQ(packer.getSize(), Size(64u, 64u));
    EXPECT_TRUE(packer.getRects().empty());
    EXPECT_EQ(packer.pack(Size(64u, 64u)), Rect(0, 0, 64, 64));
    // A full square atlas grows right for a square image...
    packer.pack(Size(8u, 8u));
    EXPECT_EQ(packer.getSize(), Size(128u, 64u));
    // ...and, wider than tall, down when full.
    EXPECT_EQ(packer.pack(Size(64u, 64u)), Rect(0, 64, 64, 64));
    EXPECT_EQ(packer.getSize(), Size(128u, 128u));
}

TEST(FixedPacker, RefusesWhatDoesNotFit) {
    FixedPacker packer(32, 32, 0);
    packer.reset();
    EXPECT_EQ(packer.pack(Size(40u, 8u)), Rect::Zero());
    // The refusal changed nothing: the whole atlas is still free.
    EXPECT_EQ(packer.pack(Size(32u, 32u)), Rect(0, 0, 32, 32));
    EXPECT_EQ(packer.pack(Size(1u, 1u)), Rect::Zero());
    // The list is empty although a 32 x 32 image was packed. With this packer the return value is
    // the one record of a position, so callers have to keep it.
    EXPECT_TRUE(packer.getRects().empty());

    // A padded size that would wrap around 32 bits is refused, not packed small.
    packer.reset();
    packer.setPadding(2);
    // 0xFFFFFFFE + 2 * 2 wraps to 2, a width that would fit easily. The following pack needs 28 +
    // 4 = 32 a side, the whole page, so it also shows that the refused size took no room.
    EXPECT_EQ(packer.pack(Size(0xFFFFFFFEu, 1u)), Rect::Zero());
    EXPECT_EQ(packer.pack(Size(28u, 28u)), Rect(0, 0, 32, 32));
}

TEST(FixedPacker, FillsAPageAndThenRefuses) {
    FixedPacker packer(16, 8, 0);
    packer.reset();
    std::vector<Rect> cells;
    // 16 * 8 / 4 = 32 cells of 2 x 2 cover the page exactly, so each of them has to fit and
    // nothing may be left over, not even for a single pixel.
    for (int i = 0; i < 16 * 8 / 4; ++i) {
        Rect const r = packer.pack(Size(2u, 2u));
        ASSERT_NE(r, Rect::Zero()) << i;
        cells.push_back(r);
    }
    EXPECT_EQ(packer.pack(Size(2u, 2u)), Rect::Zero());
    EXPECT_EQ(packer.pack(Size(1u, 1u)), Rect::Zero());
    expectValidLayout(cells, std::vector<Size>(cells.size(), Size(2u, 2u)), Size(16u, 8u), 0, "page");
}

TEST(FlexiblePacker, RefusesSizesPastTheLargestAtlas) {
    LogCapture log;
    FlexiblePacker packer(64, 64, 0);
    packer.setPadding(1);
    packer.reset();
    packer.pack(Size(10u, 10u));
    // 2^30 - 1 plus padding would round up to 2^31.
    EXPECT_EQ(packer.pack(Size(kGiB - 1, 4u)), Rect::Zero());
    // 0xFFFFFFFF plus a padding of 1 on both sides wraps to 1, so the limit must be tested before
    // the sum is trusted. Each of the two refusals writes one log message.
    EXPECT_EQ(packer.pack(Size(4u, 0xFFFFFFFFu)), Rect::Zero());
    EXPECT_EQ(log.count("flexible packer"), 2u);
    // One rectangle per image still, the refused ones empty; the atlas is as it was.
    EXPECT_EQ(packer.getRects(), (std::vector<Rect>{Rect(1, 1, 10, 10), Rect::Zero(), Rect::Zero()}));
    EXPECT_EQ(packer.getSize(), Size(64u, 64u));
    // Packing goes on around them, through later growths too.
    EXPECT_EQ(packer.pack(Size(62u, 62u)), Rect(12, 0, 64, 64));
    EXPECT_EQ(packer.getSize(), Size(128u, 64u));
    EXPECT_EQ(packer.getRects()[0], Rect(1, 1, 10, 10));
    // Index 3 is the fourth request. The two refused ones keep their places in the list, so a
    // caller can go on using the order of its pack calls as the index.
    EXPECT_EQ(packer.getRects()[3], Rect(13, 1, 62, 62));
    EXPECT_EQ(packer.getRects()[1], Rect::Zero());

    // At the limit itself it still packs.
    packer.reset();
    packer.setPadding(0);
    // Padding is 0 here because a border would lift the side above 2^30. The start atlas is empty,
    // so it is replaced by one of exactly this size.
    EXPECT_EQ(packer.pack(Size(kGiB, kGiB)), Rect(0, 0, static_cast<int>(kGiB), static_cast<int>(kGiB)));
    // Full at 2^30 a side: growing would pass the limit.
    log.clear();
    EXPECT_EQ(packer.pack(Size(1u, 1u)), Rect::Zero());
    EXPECT_TRUE(log.contains("flexible packer"));
    EXPECT_EQ(packer.getSize(), Size(kGiB, kGiB));
    EXPECT_EQ(packer.getRects()[0], Rect(0, 0, static_cast<int>(kGiB), static_cast<int>(kGiB)));
}

TEST(FlexiblePacker, RandomSequencesGiveValidLayouts) {
    varmo::fixtures::Random rng(2024);
    for (int round = 0; round < 60; ++round) {
        int const padding = static_cast<int>(rng.between(0, 3));
        int const count = static_cast<int>(rng.between(1, 120));
        int const maxSide = static_cast<int>(rng.between(1, 200));
        auto const startWidth = static_cast<unsigned int>(rng.between(1, 128));
        auto const startHeight = static_cast<unsigned int>(rng.between(1, 128));
        FlexiblePacker packer(startWidth, startHeight, 0);
        packer.setPadding(static_cast<unsigned int>(padding));
        packer.reset();
        std::vector<Size> sizes;
        for (int i = 0; i < count; ++i) {
            // A lower bound of 0 lets empty images in. They too must add an entry to getRects, or
            // back() below would belong to an earlier image.
            Size const size(static_cast<unsigned int>(rng.between(0, maxSide)),
                            static_cast<unsigned int>(rng.between(0, maxSide)));
            sizes.push_back(size);
            Rect const cell = packer.pack(size);
            // The returned cell is the last image's, padding included.
            EXPECT_EQ(cell, grown(packer.getRects().back(), padding)) << "round " << round;
        }
        Size const atlas = packer.getSize();
        // The layout is judged after the last pack, from getRects rather than from the returned
        // cells, because a later growth lays earlier images out again and may move them.
        expectValidLayout(packer.getRects(), sizes, atlas, padding, "flexible");

        // The layout depends only on the sizes and their order.
        std::vector<Rect> const first = packer.getRects();
        packer.reset();
        for (Size const& s : sizes) packer.pack(s);
        EXPECT_EQ(packer.getSize(), atlas) << "round " << round;
        EXPECT_EQ(packer.getRects(), first) << "round " << round;
    }
}

TEST(FixedPacker, RandomSequencesGiveValidLayouts) {
    varmo::fixtures::Random rng(99);
    for (int round = 0; round < 60; ++round) {
        int const padding = static_cast<int>(rng.between(0, 2));
        Size const atlas(static_cast<unsigned int>(rng.between(16, 256)), static_cast<unsigned int>(rng.between(16, 256)));
        FixedPacker packer(atlas.width, atlas.height, 0);
        packer.setPadding(static_cast<unsigned int>(padding));
        packer.reset();
        std::vector<Rect> images;
        std::vector<Size> sizes;
        for (int i = 0; i < 200; ++i) {
            Size const size(static_cast<unsigned int>(rng.between(1, 40)), static_cast<unsigned int>(rng.between(1, 40)));
            Rect const cell = packer.pack(size);
            // A refused size is left out of both lists, so images and sizes stay in step for the
            // check at the end. The packer goes on afterwards, since a smaller image may still
            // fit.
            if (cell == Rect::Zero()) continue;
            EXPECT_EQ(cell.width, static_cast<int>(size.width) + 2 * padding);
            EXPECT_EQ(cell.height, static_cast<int>(size.height) + 2 * padding);
            // FixedPacker keeps no list of its own, so the image is recovered from the cell by
            // shrinking it on all sides. expectValidLayout adds the padding again when it compares
            // cells.
            images.push_back(grown(cell, -padding));
            sizes.push_back(size);
        }
        EXPECT_FALSE(images.empty());
        expectValidLayout(images, sizes, atlas, padding, "fixed");
    }
}

TEST(PackExecutor, PacksTheItemsInListOrder) {
    PackExecutor<FlexiblePacker> executor(64, 64, 100);
    executor.setPadding(1);
    std::vector<Size> const sizes = {Size(10u, 30u), Size(50u, 5u), Size(20u, 20u), Size(7u, 70u)};
    for (unsigned int i = 0; i < sizes.size(); ++i) EXPECT_EQ(executor.addPackItem(sizes[i]), i);
    executor.execute();

    // The expected result comes from a bare packer fed with the same start size, padding and
    // order. The executor may add nothing of its own: its rectangles and its final size must be
    // identical.
    FlexiblePacker reference(64, 64, 100);
    reference.setPadding(1);
    reference.reset();
    for (Size const& s : sizes) reference.pack(s);
    EXPECT_EQ(executor.getRects(), reference.getRects());
    EXPECT_EQ(executor.getSize(), reference.getSize());

    // A second run repeats the layout; reset forgets the items.
    executor.execute();
    EXPECT_EQ(executor.getRects(), reference.getRects());
    // reset clears the items as well as the results: the size is back at the start value and the
    // next item is numbered 0 again.
    executor.reset();
    EXPECT_TRUE(executor.getRects().empty());
    EXPECT_EQ(executor.getSize(), Size(64u, 64u));
    EXPECT_EQ(executor.addPackItem(Size(1u, 1u)), 0u);
}

TEST(OrderedPackExecutor, RectanglesFollowTheOrderItemsWereAdded) {
    varmo::fixtures::Random rng(5);
    for (int round = 0; round < 20; ++round) {
        OrderedPackExecutor<FlexiblePacker> executor(64, 64, 100);
        // The calls go through the interface, so the sorting executor is used the way a caller
        // would use it who does not know that it sorts.
        IPackExecutor& api = executor;
        api.setPadding(1);
        std::vector<Size> sizes;
        int const count = static_cast<int>(rng.between(1, 60));
        for (int i = 0; i < count; ++i) {
            sizes.emplace_back(static_cast<unsigned int>(rng.between(1, 90)),
                               static_cast<unsigned int>(rng.between(1, 90)));
            EXPECT_EQ(api.addPackItem(sizes.back()), static_cast<unsigned int>(i));
        }
        api.execute();
        expectValidLayout(api.getRects(), sizes, api.getSize(), 1, "ordered");

        // The layout is the packer's over the items sorted by area, larger
        // first, handed back in the added order.
        std::vector<std::size_t> order(sizes.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        // The sort must be stable: two items of equal area, say 2 x 6 and 3 x 4, are packed in the
        // order they were added, and swapping them could change the layout.
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return sizes[a].width * sizes[a].height > sizes[b].width * sizes[b].height;
        });
        FlexiblePacker reference(64, 64, 100);
        reference.setPadding(1);
        reference.reset();
        for (std::size_t i : order) reference.pack(sizes[i]);
        EXPECT_EQ(api.getSize(), reference.getSize());
        for (std::size_t k = 0; k < order.size(); ++k) {
            // order[k] is the added index of the item packed as number k. For areas 4, 9 and 1 the
            // order is 1, 0, 2, so the first rectangle of the reference belongs to item 1.
            EXPECT_EQ(api.getRects()[order[k]], reference.getRects()[k]) << "round " << round;
        }

        // Items added after a run keep counting, and a new run includes them.
        EXPECT_EQ(api.addPackItem(Size(3u, 3u)), static_cast<unsigned int>(count));
        // The new run packs the old items again along with the 3 x 3 one. Its rectangle is
        // expected last in the list because it was added last, wherever the sort placed it.
        api.execute();
        ASSERT_EQ(api.getRects().size(), sizes.size() + 1);
        EXPECT_EQ(api.getRects().back().width, 3);
    }
}

}  // namespace
