// Atlas packing of random glyph- and icon-sized rectangles. The reference is
// a shelf packer over the same sizes: the least work any layout can cost
// (one pass, no tree), though it wastes more of the atlas. The counter
// "fill" is the share of the atlas the images cover.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "fixtures/Random.h"
#include "varmo/image/packer/FixedPacker.h"
#include "varmo/image/packer/FlexiblePacker.h"
#include "varmo/image/packer/PackExecutor.h"

namespace {

using namespace varmo::image::packer;
using Size = PackerBase::Size;
using Rect = PackerBase::Rectangle;

// The seed is the generator's only input, so the benchmarks that share seed 7 pack the same list,
// and the 1000-item list is the start of the 5000-item one.
std::vector<Size> randomSizes(std::size_t count, std::uint64_t seed) {
    varmo::fixtures::Random rng(seed);
    std::vector<Size> sizes;
    sizes.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        sizes.emplace_back(static_cast<unsigned int>(rng.between(4, 48)), static_cast<unsigned int>(rng.between(4, 48)));
    }
    return sizes;
}

double area(std::vector<Size> const& sizes) {
    double sum = 0;
    // Converting the width first makes the product a double, so it can't wrap. Padding is not
    // included, so "fill" counts image pixels only.
    for (Size const& s : sizes) sum += double(s.width) * s.height;
    return sum;
}

void BM_FlexiblePacker(benchmark::State& state) {
    auto const sizes = randomSizes(static_cast<std::size_t>(state.range(0)), 7);
    FlexiblePacker packer(64, 64, 100);
    packer.setPadding(1);
    for (auto _ : state) {
        // Without the reset, later iterations would pack into an atlas that is already occupied.
        packer.reset();
        for (Size const& s : sizes) packer.pack(s);
        benchmark::DoNotOptimize(packer.getRects().data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    // Read after the loop, when the packer still holds the last layout.
    state.counters["fill"] = area(sizes) / (double(packer.getWidth()) * packer.getHeight());
}
BENCHMARK(BM_FlexiblePacker)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

// The GUI's way: largest first, rectangles handed back in the added order.
void BM_OrderedPackExecutor(benchmark::State& state) {
    auto const sizes = randomSizes(static_cast<std::size_t>(state.range(0)), 7);
    OrderedPackExecutor<FlexiblePacker> executor(64, 64, 100);
    executor.setPadding(1);
    // Added once, outside the timing; every iteration then runs execute on this same list.
    for (Size const& s : sizes) executor.addPackItem(s);
    for (auto _ : state) {
        executor.execute();
        benchmark::DoNotOptimize(executor.getRects().data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    Size const atlas = executor.getSize();
    state.counters["fill"] = area(sizes) / (double(atlas.width) * atlas.height);
}
BENCHMARK(BM_OrderedPackExecutor)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

// Fills a 1024 x 1024 page until the first refusal.
void BM_FixedPackerPage(benchmark::State& state) {
    // More than a page should hold: sizes spread evenly over 4 to 48 average about 26 x 26, or
    // some 2.7 million pixels for 4000, against 1,048,576 in the page.
    auto const sizes = randomSizes(4000, 11);
    FixedPacker packer(1024, 1024, 0);
    packer.setPadding(1);
    std::size_t placed = 0;
    for (auto _ : state) {
        packer.reset();
        placed = 0;
        for (Size const& s : sizes) {
            if (packer.pack(s) == Rect::Zero()) break;
            ++placed;
        }
        benchmark::DoNotOptimize(placed);
    }
    // Uses the last iteration's count for all of them, which holds because each starts from a
    // reset packer and the same sizes.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(placed));
    state.counters["placed"] = static_cast<double>(placed);
    // Only the first `placed` sizes are on the page, so only that prefix is summed.
    state.counters["fill"] = area(std::vector<Size>(sizes.begin(), sizes.begin() + placed)) / (1024.0 * 1024.0);
}
BENCHMARK(BM_FixedPackerPage)->Unit(benchmark::kMillisecond);

// Reference: rows of images left to right in a fixed-width atlas.
struct ShelfPacker {
    // Must be set before the first pack: at 0, every image would open a new row.
    unsigned int width = 0;
    // The next free position, y being the top of the open row, and the height of the tallest image
    // in that row so far.
    unsigned int x = 0, y = 0, shelf = 0;
    std::vector<Rect> rects;
    void pack(Size const& s) {
        // An exact fit stays in the row: at x = 1000 and width 1024, an image 24 wide fits and one
        // 25 wide starts a new row.
        if (x + s.width > width) {
            x = 0;
            // y has to move down by the old row's height before that height is cleared.
            y += shelf;
            shelf = 0;
        }
        rects.emplace_back(static_cast<int>(x), static_cast<int>(y), static_cast<int>(s.width),
                           static_cast<int>(s.height));
        x += s.width;
        shelf = s.height > shelf ? s.height : shelf;
    }
};

void BM_ShelfReference(benchmark::State& state) {
    auto const sizes = randomSizes(static_cast<std::size_t>(state.range(0)), 7);
    unsigned int height = 0;
    for (auto _ : state) {
        ShelfPacker shelf;
        shelf.width = 1024;
        shelf.rects.reserve(sizes.size());
        for (Size const& s : sizes) shelf.pack(Size(s.width + 2, s.height + 2));
        // The last row is still open, so its height is not in y yet: y = 500 with a row 40 high
        // gives 540.
        height = shelf.y + shelf.shelf;
        benchmark::DoNotOptimize(shelf.rects.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["fill"] = area(sizes) / (1024.0 * height);
}
BENCHMARK(BM_ShelfReference)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace
