/*
 * Provides a flat ground that builds and drives a real quadtree tile system for tests. The
 * constructor only stores settings; initialize takes the camera from the view's scene manager and
 * creates the tile system, so the scene must be in place by then. After that, each update with the
 * flag raised clears the traverser, finds the reference position and lets the tile system walk the
 * tree into the traverser.
 */
#pragma once

#include <memory>
#include <string>

#include "support/TestRenderView.h"
#include "varmo/physics/bound/AxisAlignedBoundingBox.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "varmo/scene/node/camera/lense/ILense.h"
#include "varmo/scene/terrain/QzvTileSystem.h"
#include "varmo/scene/terrain/TerrainBase.h"
#include "varmo/scene/terrain/VarmoTileSystem.h"
#include "varmo/scene/traverser/TileTraverser.h"
#include "scene/SceneTestSupport.h"

namespace varmo::scene::testing {

// A flat ground at z = 0 that owns one of the quadtree tile systems, for tests
// of the tiles through a real camera and view. Its reference position is the
// ground under the viewport centre.
class TileTestTerrain : public terrain::TerrainBase {
public:
    TileTestTerrain(view::IRenderView const* view, terrain::TerrainOption const& option, bool multiRoot,
                    std::shared_ptr<traverser::ITileTraverser> traverser = nullptr)
        : _view(view), _multiRoot(multiRoot) {
        setOption(option);
        // A caller may pass its own traverser to watch or change the walk; null gives the plain
        // one.
        _traverser = traverser ? std::move(traverser) : std::make_shared<traverser::TileTraverser>();
    }

    void initialize() override {
        auto area = std::make_shared<physics::bound::AxisAlignedBoundingBox>();
        area->fromExtremes(_option.minCoord, _option.maxCoord);
        _area = area;
        _traverser->setCamera(_view->getSceneManager()->getCamera());
        if (_multiRoot) {
            // The tile system receives pointers to this ground and its option, so the ground must
            // stay in place while the tile system is in use.
            _tileSystem = std::make_shared<terrain::QzvTileSystem>(this, _view, &_option);
        } else {
            _tileSystem = std::make_shared<terrain::VarmoTileSystem>(this, _view, &_option);
        }
        _tileSystem->initialize();
    }
    void release() override {
        // The pointer is null before initialize. It is kept after the release, so a test that has
        // released the tiles itself makes this call reach them a second time.
        if (_tileSystem) {
            _tileSystem->release();
        }
    }
    void update() override {
        if (!_needUpdate) {
            return;
        }
        _needUpdate = false;
        // The lists of the last frame go first, and the reference position is set before the tiles
        // update, so the walk starts empty and sees the current position.
        _traverser->reset();
        _referencePosition = _view->getViewCenterPosition();
        _tileSystem->update(_traverser);
    }
    std::shared_ptr<terrain::ITileSystem> getTileSystem() const override { return _tileSystem; }
    bool hasHeight() const override { return false; }
    Vector3 getTerrainCoordinate(Ray const& ray) const override {
        // A level or rising ray has no ground ahead of it, and a level one would divide by zero
        // below. The answer is then the point straight under the origin.
        if (ray.direction.z >= 0.0) {
            return Vector3(ray.origin.x, ray.origin.y, 0.0);
        }
        // From a height of 1000 along (0.6, 0, -0.8), t is 1250 and the hit lies 750 further along
        // x.
        double const t = -ray.origin.z / ray.direction.z;
        return Vector3(ray.origin.x + ray.direction.x * t, ray.origin.y + ray.direction.y * t, 0.0);
    }
    // The value lasts until the next update that finds the flag raised, which computes it anew.
    void setReferencePosition(Vector3 const& position) { _referencePosition = position; }

private:
    // Not owned: the view must outlive this ground.
    view::IRenderView const* _view;
    std::shared_ptr<terrain::QuadTileSystemBase> _tileSystem;
    bool _multiRoot;
};

}  // namespace varmo::scene::testing
