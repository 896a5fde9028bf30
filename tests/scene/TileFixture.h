/*
 * Sets up a complete tile scene for a test: a view with its camera, a flat ground, and the
 * quadtree system that the ground creates. A test places the camera and then calls update, which
 * forces one traversal, and reads the results from the tiles or the traverser. Placing the camera
 * alone changes nothing in the tree.
 */
#pragma once

#include <cmath>
#include <memory>

#include "scene/SceneTestSupport.h"
#include "scene/TileTestTerrain.h"
#include "varmo/math/MathConstants.h"

namespace varmo::scene::testing {

// A portrait 1080 x 1920 view over a world of side 2h centred on the origin,
// with one of the quadtree systems on a flat ground.
class TileFixture {
public:
    // This is 2 to the power 24, so the world's side is 2 to the power 25 and halving it level by
    // level stays exact in a double.
    static constexpr double kHalfWorld = 16777216.0;

    static terrain::TerrainOption WorldOption() {
        terrain::TerrainOption option;
        option.origin = Vector3(kHalfWorld, kHalfWorld, 0);
        option.minCoord = Vector3(-kHalfWorld, -kHalfWorld, 0);
        option.maxCoord = Vector3(kHalfWorld, kHalfWorld, 0);
        option.minLevel = 2;
        option.maxLevel = 17;
        option.rootSize = 2 * kHalfWorld;
        option.rootScale = 1.0;
        option.visibleTileResolution = 512;
        option.unvisibleTileResolution = 512;
        option.tileSystem = "varmo";
        return option;
    }

    explicit TileFixture(terrain::TerrainOption const& option = WorldOption(), bool multiRoot = false,
                         std::shared_ptr<traverser::ITileTraverser> traverser = nullptr) {
        auto const lense = view.getSceneManager()->getCamera()->getLense();
        lense->setNear(1.0);
        // The far plane lies about thirty times the world's side away, which leaves room for the
        // heights of coarse levels.
        lense->setFar(1e9);
        ground = std::make_shared<TileTestTerrain>(&view, option, multiRoot, std::move(traverser));
        view.getSceneManager()->setTerrain(ground);
        ground->initialize();
        // The ground creates its tile system in initialize, so the pointer can be fetched only
        // after that call.
        tiles = std::dynamic_pointer_cast<terrain::QuadTileSystemBase>(ground->getTileSystem());
        view.setViewport({0, 0, 1080, 1920});
    }
    ~TileFixture() { ground->release(); }
    // The ground keeps a plain pointer to the view member, so a copied fixture would refer to the
    // wrong view.
    TileFixture(TileFixture const&) = delete;
    TileFixture& operator=(TileFixture const&) = delete;

    node::camera::ICamera& camera() { return *view.getSceneManager()->getCamera(); }
    // The camera above (x, y) inside the band of `level`, turned by heading
    // about Z and tilted about its own X axis.
    void place(double x, double y, int level, double headingDegrees = 0, double tiltDegrees = 0) {
        // A level height of 1000 puts the camera at 750, clear of the level's own limit.
        double const z = tiles->getTileInfoPerLevel(level).height * 0.75;
        placeAt(Vector3(x, y, z), headingDegrees, tiltDegrees);
    }
    void placeAt(Vector3 const& position, double headingDegrees = 0, double tiltDegrees = 0) {
        camera().setPosition(position);
        // The order of the factors matters: swapped, the tilt would turn about the world's X axis
        // whatever the heading.
        camera().setOrientation(AxisAngle(Vector3::UnitZ(), headingDegrees * math::DegToRad) *
                                AxisAngle(Vector3::UnitX(), tiltDegrees * math::DegToRad));
        camera().updateTransform();
    }
    void update() {
        // The ground's update returns early while its flag is clear, so the flag is raised first,
        // even when the camera has not moved.
        ground->needUpdate();
        ground->update();
    }
    traverser::ITileTraverser& traverser() { return *ground->getTraverser(); }

    test::TestRenderView view;
    std::shared_ptr<TileTestTerrain> ground;
    std::shared_ptr<terrain::QuadTileSystemBase> tiles;
};

}  // namespace varmo::scene::testing
