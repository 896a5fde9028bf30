// Refilling a collector every frame must not allocate once it has seen its
// largest frame. This file replaces the global allocation functions of the
// test executable to count allocations made by the calling thread.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "scene/ShapeTestSupport.h"
#include "varmo/graphics/renderable/RenderableMeshpart.h"
#include "varmo/scene/node/shape/Shape.h"
#include "varmo/scene/traverser/ShapeCollector.h"

namespace {
thread_local std::size_t tAllocations = 0;

// Out of line, so the compiler does not see free() paired with a pointer
// that came from operator new once delete is inlined into a caller.
[[gnu::noinline]] void releaseBlock(void* p) noexcept {
    std::free(p);
}
}  // namespace

void* operator new(std::size_t size) {
    ++tAllocations;
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    releaseBlock(p);
}
void operator delete(void* p, std::size_t) noexcept {
    releaseBlock(p);
}

namespace varmo::scene {
namespace {

template <class F>
std::size_t AllocationsOf(F&& f) {
    std::size_t const before = tAllocations;
    f();
    return tAllocations - before;
}

TEST(CollectorAllocation, CounterSeesAllocations) {
    std::vector<int> v;
    EXPECT_GE(AllocationsOf([&] { v.resize(64); }), 1u);
}

TEST(CollectorAllocation, RefillingEveryFrameAllocatesNothingAfterTheFirst) {
    std::vector<std::shared_ptr<node::shape::IShape>> shapes;
    for (int s = 0; s < 50; ++s) {
        auto shape = std::make_shared<node::shape::Shape>();
        for (int m = 0; m < 3; ++m) {
            auto mesh = testing::MakeBoxMesh(s * 10.0 - 250.0, m * 100.0 - 100.0);
            for (int r = 0; r < 4; ++r) {
                mesh->addRenderable(std::make_shared<graphics::renderable::RenderableMeshpart>());
            }
            shape->addMesh(mesh);
        }
        shapes.push_back(shape);
    }
    traverser::ShapeCollector collector(3000);
    collector.setCamera(testing::MakeDownLookingCamera());
    auto frame = [&] {
        collector.reset();
        for (auto const& shape : shapes) {
            if (shape->extractScene(&collector)) {
                collector.addShapes(shape);
            }
        }
    };
    frame();
    ASSERT_EQ(collector.getRenderableCount(), 600);
    EXPECT_EQ(AllocationsOf([&] {
                  for (int i = 0; i < 10; ++i) {
                      frame();
                  }
              }),
              0u);
    EXPECT_EQ(collector.getShapeCount(), 50);
}

}  // namespace
}  // namespace varmo::scene
