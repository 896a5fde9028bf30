/*
 * Checks which meshes ShapeCollector admits and what it gathers. enterMesh says yes to everything
 * while the check is off, and otherwise decides by a frustum test against the current camera.
 * addShapes and addRenderable fill lists that last until reset(), which leaves the camera and the
 * check setting alone. The tests go from single answers over a moved and a replaced camera to a
 * whole walk over several tiles, where the order of the collected renderables matters.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "scene/ShapeTestSupport.h"
#include "varmo/graphics/renderable/RenderableMeshpart.h"
#include "varmo/scene/label/Labels.h"
#include "varmo/scene/mesh/LabelContainerMesh.h"
#include "varmo/scene/node/shape/Shape.h"
#include "varmo/scene/terrain/TileKey.h"
#include "varmo/scene/traverser/ShapeCollector.h"

namespace varmo::scene {
namespace {

using graphics::renderable::IRenderable;
using graphics::renderable::RenderableMeshpart;
using testing::MakeBoxMesh;
using traverser::ShapeCollector;

TEST(ShapeCollector, WithTheCheckOffEveryMeshEntersWhateverTheCamera) {
    // Three of these would be refused by the frustum test: the far box, the mesh without a physics
    // model and the label container. With the check off they enter all the same, and a collector
    // without a camera must manage without one.
    std::vector<std::shared_ptr<mesh::IMesh const>> const meshes = {
        MakeBoxMesh(0, 0),
        MakeBoxMesh(9000, 9000),
        std::make_shared<mesh::Mesh>(),
        std::make_shared<mesh::LabelContainerMesh>(std::make_shared<scene::label::Labels>()),
    };
    ShapeCollector withoutCamera;
    withoutCamera.checkFrustum(false);
    ShapeCollector withCamera;
    withCamera.checkFrustum(false);
    withCamera.setCamera(testing::MakeDownLookingCamera());
    for (auto const& mesh : meshes) {
        EXPECT_TRUE(withoutCamera.enterMesh(mesh));
        EXPECT_TRUE(withCamera.enterMesh(mesh));
    }
}

TEST(ShapeCollector, WithTheCheckOnTheMeshFrustumTestDecides) {
    struct Case {
        char const* name;
        std::shared_ptr<mesh::IMesh const> mesh;
        bool enters;
    };
    // A mesh without a physics model offers no bound to test, so it is refused rather than let
    // through. The box at x = 450 guards against a test that is too strict and drops meshes near
    // the border of the picture.
    Case const cases[] = {
        {"under the camera", MakeBoxMesh(0, 0), true},
        {"near the edge of view", MakeBoxMesh(450, 0), true},
        {"far away", MakeBoxMesh(9000, 9000), false},
        {"no physics model", std::make_shared<mesh::Mesh>(), false},
        {"label container",
         std::make_shared<mesh::LabelContainerMesh>(std::make_shared<scene::label::Labels>()), false},
    };
    ShapeCollector collector(3000);
    EXPECT_TRUE(collector.getCheckFrustum());
    collector.setCamera(testing::MakeDownLookingCamera());
    for (auto const& c : cases) {
        EXPECT_EQ(collector.enterMesh(c.mesh), c.enters) << c.name;
    }
}

TEST(ShapeCollector, FollowsTheCameraAsItMovesAndWhenReplaced) {
    ShapeCollector collector;
    auto camera = testing::MakeDownLookingCamera();
    collector.setCamera(camera);
    auto mesh = MakeBoxMesh(9000, 0);
    EXPECT_FALSE(collector.enterMesh(mesh));
    // The collector holds the same camera object, so it must notice the move without another
    // setCamera call. Any frustum data it keeps from the earlier question has to be renewed.
    camera->setPosition(testing::Vector3d(9000, 0, 1000));
    camera->updateTransform();
    EXPECT_TRUE(collector.enterMesh(mesh));
    // A new camera at the starting place puts the mesh out of view again, so nothing of the old
    // camera may linger.
    collector.setCamera(testing::MakeDownLookingCamera());
    EXPECT_FALSE(collector.enterMesh(mesh));
}

TEST(ShapeCollector, ResetEmptiesTheListsButKeepsCameraAndCheck) {
    ShapeCollector collector;
    auto camera = testing::MakeDownLookingCamera();
    collector.setCamera(camera);
    collector.checkFrustum(false);
    auto shape = std::make_shared<node::shape::Shape>();
    auto renderable = std::make_shared<RenderableMeshpart>();
    collector.addShapes(shape);
    collector.addRenderable(renderable);
    // Adding the same renderable again makes a second entry, as the collector does not look for
    // duplicates.
    collector.addRenderable(renderable);
    EXPECT_EQ(collector.getShapeCount(), 1);
    EXPECT_EQ(collector.getRenderableCount(), 2);
    EXPECT_EQ(collector.getShapes(), ShapeCollector::ShapeList{shape});

    collector.reset();
    EXPECT_EQ(collector.getShapeCount(), 0);
    EXPECT_EQ(collector.getRenderableCount(), 0);
    EXPECT_TRUE(collector.getShapes().empty());
    EXPECT_TRUE(collector.getRenderables().empty());
    EXPECT_EQ(collector.getCamera(), camera);
    EXPECT_FALSE(collector.getCheckFrustum());
}

// Two tiles, filed out of order, each with a shape of two meshes in view and
// one out of view; the layer's walk (tile-key order, extractScene, addShapes
// on success) must collect tile by tile, mesh by mesh, renderable by
// renderable.
TEST(ShapeCollector, RenderablesComeInTileThenMeshThenRenderableOrder) {
    std::map<terrain::TileKey, std::shared_ptr<node::shape::IShape>> tiles;
    std::vector<std::shared_ptr<IRenderable const>> expected;
    auto makeTileShape = [](double x, std::vector<std::shared_ptr<IRenderable const>>* drawn) {
        auto shape = std::make_shared<node::shape::Shape>();
        // The mesh at offset 5000 is out of view and sits between two that are in view, which
        // shows that a refused mesh does not end the walk over the rest.
        for (double offset : {0.0, 5000.0, 50.0}) {
            auto mesh = MakeBoxMesh(x + offset, 0);
            for (int i = 0; i < 2; ++i) {
                auto renderable = std::make_shared<RenderableMeshpart>();
                mesh->addRenderable(renderable);
                if (offset < 1000.0) {
                    drawn->push_back(renderable);
                }
            }
            shape->addMesh(mesh);
        }
        return shape;
    };
    std::vector<std::shared_ptr<IRenderable const>> eastDrawn;
    std::vector<std::shared_ptr<IRenderable const>> westDrawn;
    // East is stored first, but the map iterates by key, so west with {15, 7, 8} must be collected
    // before east with {15, 7, 9}.
    tiles[{15, 7, 9}] = makeTileShape(200, &eastDrawn);
    tiles[{15, 7, 8}] = makeTileShape(-200, &westDrawn);
    // A tile whose shape is entirely out of view is not collected.
    std::vector<std::shared_ptr<IRenderable const>> farDrawn;
    tiles[{15, 9, 0}] = makeTileShape(-20000, &farDrawn);
    expected.insert(expected.end(), westDrawn.begin(), westDrawn.end());
    expected.insert(expected.end(), eastDrawn.begin(), eastDrawn.end());

    ShapeCollector collector(3000);
    collector.setCamera(testing::MakeDownLookingCamera());
    // The second pass must give the same result as the first. Two tiles with two visible meshes of
    // two renderables make 8; without the reset the count would grow to 16.
    for (int frame = 0; frame < 2; ++frame) {
        collector.reset();
        for (auto const& [key, shape] : tiles) {
            if (shape->extractScene(&collector)) {
                collector.addShapes(shape);
            }
        }
        EXPECT_EQ(collector.getRenderables(), expected) << "frame " << frame;
        EXPECT_EQ(collector.getRenderableCount(), 8);
        EXPECT_EQ(collector.getShapes(), (ShapeCollector::ShapeList{tiles[{15, 7, 8}], tiles[{15, 7, 9}]}));
        EXPECT_EQ(collector.getShapeCount(), 2);
    }
}

}  // namespace
}  // namespace varmo::scene
