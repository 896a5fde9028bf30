/*
 * Wires a terrain to its camera and undoes that wiring. A traverser is chosen by whether the
 * terrain has heights, and a camera listener refreshes the tile system's height records. The
 * camera itself is not stored here, so replacing or releasing the listener works only if the
 * caller passes the camera it was added to.
 */
#include "varmo/scene/terrain/TerrainBase.h"

#include "varmo/base/functional/Delegate.h"
#include "varmo/physics/bound/IBoundingVolume.h"
#include "varmo/physics/factory/BoundFactory.h"
#include "varmo/scene/factory/LayerFactory.h"
#include "varmo/scene/layer/ILayer.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "varmo/scene/terrain/ITileSystem.h"
#include "varmo/scene/traverser/TileTraverser.h"

namespace varmo::scene::terrain {

namespace {

// Camera event on which the per-level records are recomputed.
constexpr unsigned int kCameraChangedEvent = 2;

}  // namespace

TerrainBase::TerrainBase()
    : _area(physics::factory::BoundFactory::CreateBoundingVolume(physics::bound::BoundType{0})),
      _terrainLayer(factory::LayerFactory::CreateDummyLayer("terrain")) {}

void TerrainBase::setOption(TerrainOption const& option) {
    _option = option;
    // Overwrites whatever factor the caller supplied: a visible resolution of 1024 over an
    // unvisible one of 512 gives 2.
    _option.detailFactor = _option.visibleTileResolution / _option.unvisibleTileResolution;
}

double TerrainBase::getMaxHeight() const {
    return _traverser ? static_cast<double>(_traverser->getMaxHeight()) : 0.0;
}

void TerrainBase::_makeTraverser(std::shared_ptr<node::camera::ICamera> const& camera) {
    if (hasHeight()) {
        _traverser = std::make_shared<traverser::Tile3dTraverser>();
    } else {
        _traverser = std::make_shared<traverser::TileTraverser>();
    }
    _traverser->setCamera(camera);
}

void TerrainBase::_listenToCamera(std::shared_ptr<node::camera::ICamera> const& camera,
                                  std::weak_ptr<ITileSystem> const& tiles) {
    // The old listener must come off before the member is overwritten, since that handle is what
    // identifies it to the camera.
    if (_cameraListener && camera) {
        camera->removeEventListener(kCameraChangedEvent, _cameraListener);
    }
    _cameraListener = base::functional::MakeDelegate<void(base::event::Event const&)>(
        [tiles](base::event::Event const&) {
            // The weak handle keeps the camera's listener from prolonging the tile system's life;
            // once the system is gone, the event does nothing.
            if (auto const system = tiles.lock()) {
                system->calculateHeightPerLevel();
            }
        });
    if (camera) {
        camera->addEventListener(kCameraChangedEvent, _cameraListener);
    }
}

// Each step tolerates parts that are already gone, so a second call changes nothing.
void TerrainBase::_releaseViewParts(std::shared_ptr<node::camera::ICamera> const& camera) {
    if (_cameraListener) {
        if (camera) {
            camera->removeEventListener(kCameraChangedEvent, _cameraListener);
        }
        _cameraListener.reset();
    }
    _terrainLayer.reset();
    if (_traverser) {
        // Reset comes before the drop because getTraverser hands out the shared pointer, and
        // another holder may keep the object alive.
        _traverser->reset();
        _traverser.reset();
    }
}

}  // namespace varmo::scene::terrain
