#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>

#include "physics/PhysicsTestSupport.h"
#include "support/TestRenderView.h"
#include "varmo/physics/bound/IBoundingVolume.h"
#include "varmo/physics/bvh/BilboardSpriteBVHNode.h"
#include "varmo/physics/bvh/DefaultBVHNode.h"
#include "varmo/physics/bvh/SpriteBVHNode.h"
#include "varmo/scene/factory/ShapeFactory.h"

namespace varmo::physics {
namespace {

using testing::IndexList;
using testing::MakeChunk;
using testing::MakeGroundSquare;
using testing::MakeRay;
using testing::Vector3;
using testing::VertexList;
using Triangle = std::array<std::uint32_t, 3>;

constexpr double kFar = std::numeric_limits<double>::max();

// A mesh over the chunks with a default hierarchy built on it.
struct DefaultScene {
    explicit DefaultScene(std::vector<std::shared_ptr<chunk::IChunk>> const& chunks) {
        for (auto const& chunk : chunks) {
            mesh->addChunk(chunk);
        }
        root->setMesh(mesh.get());
        root->build();
    }

    std::shared_ptr<scene::mesh::IMesh> mesh = scene::factory::ShapeFactory::CreateMesh();
    std::shared_ptr<bvh::IBoundingVolumeHierachy> root = factory::PhysicsFactory::CreateDefaultBVH(2);
};

TEST(DefaultBVHNodeTest, NearestTriangleOverAllChunksWins) {
    DefaultScene scene({MakeGroundSquare(0, 0, 5, 1, "low"), MakeGroundSquare(0, 0, 10, 1, "high"),
                        MakeGroundSquare(0, 0, 1, 1, "lowest"), MakeGroundSquare(50, 0, 30, 1, "aside")});
    EXPECT_EQ(scene.root->getBound()->getMin(), Vector3(-1, -1, 1));
    EXPECT_EQ(scene.root->getBound()->getMax(), Vector3(51, 1, 30));

    pick::Collision collision;
    collision.distance = kFar;
    ASSERT_TRUE(scene.root->intersectRay(&collision, MakeRay(Vector3(0.5, 0.25, 100), Vector3(0, 0, -1))));
    EXPECT_EQ(collision.id, "high");
    EXPECT_EQ(collision.chunk, scene.mesh->getChunks()[1]);
    EXPECT_DOUBLE_EQ(collision.distance, 90.0);
    EXPECT_EQ(collision.position, Vector3(0.5, 0.25, 10));
    // (0.5, 0.25) lies in the square's first triangle.
    EXPECT_EQ(collision.triangle, (Triangle{0, 1, 2}));
}

TEST(DefaultBVHNodeTest, StartingDistanceBelowEveryHitWritesNothing) {
    DefaultScene scene({MakeGroundSquare(0, 0, 10, 1, "square")});
    pick::Collision collision;
    collision.distance = 89.0;
    collision.id = "kept";
    collision.triangle = {7, 8, 9};
    EXPECT_FALSE(scene.root->intersectRay(&collision, MakeRay(Vector3(0, 0.5, 100), Vector3(0, 0, -1))));
    EXPECT_EQ(collision.distance, 89.0);
    EXPECT_EQ(collision.id, "kept");
    EXPECT_EQ(collision.chunk, nullptr);
    EXPECT_EQ(collision.triangle, (Triangle{7, 8, 9}));
}

TEST(DefaultBVHNodeTest, TriangleHoldsIndexListPositions) {
    // The first triangle lies off the ray; the hit one uses vertices 7, 6, 5,
    // the fourth to sixth entries of the index list.
    VertexList const vertices{{100, 100, 0, 0}, {101, 100, 0, 0}, {100, 101, 0, 0}, {0, 0, 0, 0},
                              {0, 0, 0, 0},     {-1, 1, 0, 0},    {1, -1, 0, 0},    {-1, -1, 0, 0}};
    DefaultScene scene({MakeChunk(vertices, {0, 1, 2, 7, 6, 5}, "positions")});
    pick::Collision collision;
    collision.distance = kFar;
    ASSERT_TRUE(scene.root->intersectRay(&collision, MakeRay(Vector3(-0.5, -0.5, 10), Vector3(0, 0, -1))));
    EXPECT_EQ(collision.triangle, (Triangle{3, 4, 5}));
}

TEST(DefaultBVHNodeTest, VertexHeightIsAddedToZ) {
    DefaultScene scene({MakeChunk({{-1, -1, 2, 3}, {1, -1, 2, 3}, {0, 1, 2, 3}}, {0, 1, 2}, "raised")});
    pick::Collision collision;
    collision.distance = kFar;
    ASSERT_TRUE(scene.root->intersectRay(&collision, MakeRay(Vector3(0, 0, 100), Vector3(0, 0, -1))));
    EXPECT_DOUBLE_EQ(collision.distance, 95.0);
}

TEST(DefaultBVHNodeTest, BrokenIndexListsThrowInsteadOfReadingPastTheList) {
    struct Case {
        char const* name;
        IndexList indices;
        Vector3 origin;
        bool throws;
    };
    Case const cases[] = {
        {"not whole triangles", {0, 1, 2, 0}, {0, 0, 100}, true},
        {"index past the vertices", {0, 1, 3}, {0, 0, 100}, true},
        // A chunk whose bound the ray misses is never walked.
        {"bound missed", {0, 1, 3}, {50, 50, 100}, false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        DefaultScene scene({MakeChunk({{-1, -1, 0, 0}, {1, -1, 0, 0}, {0, 1, 0, 0}}, c.indices, "broken")});
        pick::Collision collision;
        collision.distance = kFar;
        auto const ray = MakeRay(c.origin, Vector3(0, 0, -1));
        if (c.throws) {
            EXPECT_THROW(scene.root->intersectRay(&collision, ray), std::out_of_range);
        } else {
            EXPECT_FALSE(scene.root->intersectRay(&collision, ray));
        }
    }
}

TEST(DefaultBVHNodeTest, WithoutAMeshNothingIsHit) {
    auto const root = factory::PhysicsFactory::CreateDefaultBVH(2);
    root->build();
    pick::Collision collision;
    collision.distance = kFar;
    EXPECT_FALSE(root->intersectRay(&collision, MakeRay(Vector3(0, 0, 100), Vector3(0, 0, -1))));
    EXPECT_TRUE(root->isLeaf());
    EXPECT_EQ(root->getDepth(), 0u);
}

// Both sprite hierarchies run the same pixel-rectangle test.
template <class Node>
class SpriteHierarchyTest : public ::testing::Test {
protected:
    SpriteHierarchyTest() {
        shape->addMesh(mesh);
        shape->setPosition(Vector3(100, 200, 0));
        shape->updateTransform();
        root->setMesh(mesh.get());
    }

    // A sprite anchored at (ax, ay) from the shape with the extent (min x,
    // min y, max x, max y) around the anchor.
    void addSprite(float ax, float ay, float minX, float minY, float maxX, float maxY, std::string const& id) {
        mesh->addChunk(MakeChunk({{ax, ay, 0, 0}, {minX, minY, maxX, maxY}}, {}, id));
    }
    bool tap(double x, double y, pick::Collision* collision) {
        auto ray = MakeRay(Vector3(0, 0, 1000), Vector3(0, 0, -1));
        ray.screenPoint = {x, y};
        return root->intersectRay(collision, ray);
    }

    test::TestRenderView view;
    std::shared_ptr<scene::node::shape::IShape> shape = scene::factory::ShapeFactory::CreateShape();
    std::shared_ptr<scene::mesh::IMesh> mesh = scene::factory::ShapeFactory::CreateMesh();
    std::shared_ptr<Node> root = std::make_shared<Node>(&view);
};

using SpriteNodes = ::testing::Types<bvh::BilboardSpriteBVHNode, bvh::SpriteBVHNode>;
TYPED_TEST_SUITE(SpriteHierarchyTest, SpriteNodes);

TYPED_TEST(SpriteHierarchyTest, StrictlyInsideTheRectangleHits) {
    // Anchor (110, 220): the rectangle runs from x 106 to 116 and y 212 to 222.
    this->addSprite(10, 20, -4, -2, 6, 8, "sprite");
    struct Case {
        double x;
        double y;
        bool hit;
    };
    Case const cases[] = {{110, 220, true},  {107, 213, true},    {115.9, 221.9, true}, {106, 215, false},
                          {116, 215, false}, {110, 212, false},   {110, 222, false},    {105.5, 215, false},
                          {110, 230, false}, {-110, -220, false}};
    for (auto const& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << ", " << c.y);
        pick::Collision collision;
        ASSERT_EQ(this->tap(c.x, c.y, &collision), c.hit);
        if (c.hit) {
            EXPECT_EQ(collision.id, "sprite");
            EXPECT_EQ(collision.chunk, this->mesh->getChunks()[0]);
            EXPECT_EQ(collision.position, Vector3(110, 220, 0));
            EXPECT_DOUBLE_EQ(collision.distance, Vector3(110, 220, 0).distance(Vector3(0, 0, 1000)));
        }
    }
}

TYPED_TEST(SpriteHierarchyTest, LastSpriteHoldingThePointIsReported) {
    this->addSprite(0, 0, -10, -10, 10, 10, "first");
    this->addSprite(2, 2, -10, -10, 10, 10, "second");
    this->addSprite(50, 50, -1, -1, 1, 1, "elsewhere");
    pick::Collision collision;
    ASSERT_TRUE(this->tap(101, 201, &collision));
    EXPECT_EQ(collision.id, "second");
}

TYPED_TEST(SpriteHierarchyTest, SpriteWithoutItsExtentThrows) {
    this->mesh->addChunk(MakeChunk({{0, 0, 0, 0}}, {}, "anchor only"));
    pick::Collision collision;
    EXPECT_THROW(this->tap(100, 200, &collision), std::out_of_range);
}

TYPED_TEST(SpriteHierarchyTest, BoundIsTheSharedUnboundedVolumeAndNoMeshMeansNoHit) {
    auto const other = std::make_shared<TypeParam>(&this->view);
    EXPECT_EQ(other->getBound(), this->root->getBound());
    EXPECT_TRUE(other->getBound()->containPoint(Vector3(1e300, 0, 0)));
    pick::Collision collision;
    auto ray = MakeRay(Vector3(0, 0, 1000), Vector3(0, 0, -1));
    EXPECT_FALSE(other->intersectRay(&collision, ray));
}

}  // namespace
}  // namespace varmo::physics
