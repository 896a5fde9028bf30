/*
 * Serves as the ground of a panorama view and passes requested panoramas on to its tile system.
 * Call initialize first, because it makes the sphere, the traverser and the tile system that
 * update works with. requestPanoramaUpdate stores the record and raises the flag; the next update
 * makes it current, dispatches the change event, resets the tile system and refines the tiles. The
 * tile system reads the sphere back through the terrain pointer it was given.
 */
#include "varmo/scene/terrain/PanoramaSphereTerrain.h"

#include "varmo/math/intersection/IntersectionT.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "varmo/scene/panorama/PanoramaInfo.h"
#include "varmo/scene/panorama/PanoramaSphere.h"
#include "varmo/scene/pick/NearestPicker.h"
#include "varmo/scene/terrain/PanoramaSphereTileSystem.h"
#include "varmo/scene/traverser/ITileTraverser.h"
#include "varmo/view/IRenderView.h"

namespace varmo::scene::terrain {

namespace {

std::shared_ptr<node::camera::ICamera> CameraOf(view::IRenderView const& view) {
    auto const& scene = view.getSceneManager();
    return scene ? scene->getCamera() : nullptr;
}

}  // namespace

PanoramaSphereTerrain::PanoramaSphereTerrain(int,
                                             std::shared_ptr<physics::bound::IBoundingVolume> const& area,
                                             view::IRenderView const& view)
    : _view(view), _picker(std::make_shared<scene::pick::NearestPicker>(view)) {
    if (area) {
        _area = area;
    }
    _picker->setFireEvent(false);
    _event.sender = this;
    _event.type = kPanoramaChangedEvent;
}

PanoramaSphereTerrain::~PanoramaSphereTerrain() = default;

void PanoramaSphereTerrain::initialize() {
    auto const camera = CameraOf(_view);
    // Made ahead of the tile system, which asks this terrain for the sphere whenever it places a
    // tile.
    _sphere = std::make_shared<panorama::PanoramaSphere>(_view);
    _makeTraverser(camera);
    _plane.normal = Vector3::UnitZ();
    // A repeated initialize must release the old tree, whose nodes hold one another through parent
    // and child pointers.
    if (_tileSystem) {
        _tileSystem->release();
    }
    _tileSystem = std::make_shared<PanoramaSphereTileSystem>(this, &_view, &_option);
    _tileSystem->initialize();
    _listenToCamera(camera, _tileSystem);
    needUpdate();
}

void PanoramaSphereTerrain::release() {
    _releaseViewParts(CameraOf(_view));
    if (_tileSystem) {
        _tileSystem->release();
    }
}

void PanoramaSphereTerrain::update() {
    if (!_needUpdate) {
        return;
    }
    // There is one slot for the request, so of several requests between two updates the last one
    // counts.
    if (_panoramaRequested) {
        _panoramaRequested = false;
        _previous = _current;
        _current = _requested;
        if (_current) {
            dispatch(_event);
        }
        // Runs after the event, so listeners see the new record while the old tiles still stand.
        // reset ignores a null record, which leaves the old tree in place.
        if (_tileSystem) {
            _tileSystem->reset(_current);
        }
    }
    if (_traverser && _tileSystem) {
        _traverser->reset();
        _tileSystem->update(_traverser);
    }
    _needUpdate = false;
}

PanoramaSphereTerrain::Vector3 PanoramaSphereTerrain::getTerrainCoordinate(Ray const& ray) const {
    double t = 0.0;
    math::intersection::IntersectionT<double, double>::Intersect(&t, ray, Plane::ZUpPlane());
    return ray.origin + ray.direction * t;
}

std::shared_ptr<ITileSystem> PanoramaSphereTerrain::getTileSystem() const {
    return _tileSystem;
}

void PanoramaSphereTerrain::requestPanoramaUpdate(PanoramaInfoPtr const& record) {
    _requested = record;
    _panoramaRequested = true;
    needUpdate();
}

std::string PanoramaSphereTerrain::getPanoramaId() const {
    return _current ? _current->getPanoId() : std::string(panorama::INVALID_PANOID);
}

std::string PanoramaSphereTerrain::getPrevPanoramaId() const {
    return _previous ? _previous->getPanoId() : std::string(panorama::INVALID_PANOID);
}

void PanoramaSphereTerrain::correctTreePosition() {
    if (_tileSystem) {
        _tileSystem->correctNodePositions();
    }
}

}  // namespace varmo::scene::terrain
