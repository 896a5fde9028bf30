// Refilling a collector every frame must not allocate once it has seen its
// largest frame. The executable links the counting allocator of the test
// support.
#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <vector>

#include "support/AllocationCounter.h"
#include "scene/ShapeTestSupport.h"
#include "varmo/graphics/renderable/RenderableMeshpart.h"
#include "varmo/scene/node/shape/Shape.h"
#include "varmo/scene/traverser/ShapeCollector.h"

namespace varmo::scene {
namespace {

TEST(CollectorAllocation, CounterSeesAllocations) {
    std::vector<int> v;
    // Growing an empty vector to 64 ints needs heap memory. If the counting allocator were not
    // linked in, this check would fail, and the zero expected in the next test would mean nothing.
    EXPECT_GE(test::AllocationsOf([&] { v.resize(64); }), 1u);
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
    // reset has to empty the collector without giving up its storage. A shape is added only when
    // its extractScene returns true.
    auto frame = [&] {
        collector.reset();
        for (auto const& shape : shapes) {
            if (shape->extractScene(&collector)) {
                collector.addShapes(shape);
            }
        }
    };
    // The first fill runs outside the count, since it may still grow the storage.
    frame();
    // 50 shapes * 3 meshes * 4 renderables = 600. With fewer collected, the frames measured below
    // would be smaller than intended.
    ASSERT_EQ(collector.getRenderableCount(), 600);
    EXPECT_EQ(test::AllocationsOf([&] {
                  for (int i = 0; i < 10; ++i) {
                      frame();
                  }
              }),
              0u);
    // Eleven frames still leave the count of one, so reset cleared the shapes.
    EXPECT_EQ(collector.getShapeCount(), 50);
}

}  // namespace
}  // namespace varmo::scene
