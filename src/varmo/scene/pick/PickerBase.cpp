/*
 * Runs a pick from screen point or ray to result and event. The pickScreenPoint overloads first
 * make _ray and then join pickRay, which clears the shared result, lets the derived class's
 * _doPickRay choose the layers and finally fires the event. The derived classes work through
 * _findPickableLayer and _pickLayer, which share _working, _nearestDistance and _collisions, so
 * the reset in pickRay has to come before any layer is tested.
 */
#include "varmo/scene/pick/PickerBase.h"

#include <limits>

#include "varmo/graphics/renderable/IRenderable.h"
#include "varmo/math/intersection/IntersectionT.h"
#include "varmo/physics/IPhysicsModel.h"
#include "varmo/physics/pick/Collisions.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/layer/ILayer.h"
#include "varmo/scene/mesh/IMesh.h"
#include "varmo/scene/traverser/IShapeCollector.h"
#include "varmo/view/IRenderView.h"

namespace varmo::scene::pick {

namespace {

using Intersection = math::intersection::IntersectionT<double, double>;
constexpr double kLargest = std::numeric_limits<double>::max();

// ClippingFar goes back to the largest double however the query ends.
class ClippingFarScope {
public:
    // The limit is static and shared by all intersection code, so it is set on entry as well as on
    // exit.
    ClippingFarScope() { Intersection::ClippingFar = kLargest; }
    ~ClippingFarScope() { Intersection::ClippingFar = kLargest; }
    ClippingFarScope(ClippingFarScope const&) = delete;
    ClippingFarScope& operator=(ClippingFarScope const&) = delete;
};

}  // namespace

PickerBase::PickerBase(view::IRenderView const& view, std::uint32_t slots)
    : _collisions(std::make_shared<physics::pick::Collisions>(slots)), _renderView(&view), _event(this, 0) {}

std::shared_ptr<physics::pick::ICollisions> const& PickerBase::pickScreenPoint(Vector2 const& point,
                                                                               std::string const& layer,
                                                                               int eventCode) {
    _updateRay(point);
    return pickRay(_ray, LayerNames{layer}, eventCode);
}

std::shared_ptr<physics::pick::ICollisions> const& PickerBase::pickScreenPoint(Vector2 const& point,
                                                                               LayerNames const& layers,
                                                                               int eventCode) {
    _updateRay(point);
    return pickRay(_ray, layers, eventCode);
}

std::shared_ptr<physics::pick::ICollisions> const& PickerBase::pickRay(Ray const& ray,
                                                                       std::string const& layer,
                                                                       int eventCode) {
    return pickRay(ray, LayerNames{layer}, eventCode);
}

std::shared_ptr<physics::pick::ICollisions> const& PickerBase::pickRay(Ray const& ray,
                                                                       LayerNames const& layers,
                                                                       int eventCode) {
    // The given ray is not stored, so after a direct pickRay getRay still answers the ray of the
    // last screen point.
    _eventCode = eventCode;
    _collisions->reset();
    // Starting at the largest double lets any ordinary first hit win the strict comparison in
    // _pickLayer.
    _nearestDistance = kLargest;
    _working = physics::pick::Collision();
    {
        // The block covers the listeners too, and the destructor restores the limit even when a
        // model or a listener throws.
        ClippingFarScope const clipping;
        _doPickRay(ray, layers);
        _collisions->setScreenPoint(ray.screenPoint);
        if (_fireEvent) {
            // One event object serves every pick and only its action type changes. The cast wraps
            // negative codes: -1 arrives as 4294967295.
            _event.actionType = static_cast<std::uint32_t>(eventCode);
            _fireEvents();
        }
    }
    return _collisions;
}

void PickerBase::_fireEvents() {
    auto const& name = _collisions->getLayer();
    // Without a layer name or a scene manager there is no receiver, and the pick ends silently.
    if (name.empty() || !_renderView->getSceneManager()) {
        return;
    }
    auto const& layer = _renderView->getSceneManager()->getLayer(name);
    if (layer) {
        layer->dispatch(_event, _collisions);
    }
}

void PickerBase::_updateRay(Vector2 const& point) {
    _renderView->unproject(&_ray, point);
}

std::shared_ptr<layer::ILayer> PickerBase::_findPickableLayer(std::string const& name) const {
    auto const& scene = _renderView->getSceneManager();
    if (!scene) {
        return nullptr;
    }
    auto const& layer = scene->getLayer(name);
    // A layer that is not collisionable is answered like an unknown one, so the pickers need only
    // one null test.
    if (!layer || !layer->getCollisionable()) {
        return nullptr;
    }
    return layer;
}

bool PickerBase::_pickLayer(layer::ILayer const& layer, Ray const& ray) {
    auto const* collector = _renderView->getShapeCollector(layer.getId());
    if (collector == nullptr) {
        return false;
    }
    bool layerHit = false;
    for (auto const& renderable : collector->getRenderables()) {
        auto const* mesh = renderable ? renderable->getMesh() : nullptr;
        if (mesh == nullptr) {
            continue;
        }
        auto const& model = mesh->getPhysicsModel();
        if (!model || !model->intersectRay(&_working, ray)) {
            continue;
        }
        layerHit = true;
        // For distances 12, 7 and 7 the second hit replaces the first and the third changes
        // nothing. The record is copied into the result because the next model is given the same
        // _working.
        if (_working.distance < _nearestDistance) {
            _nearestDistance = _working.distance;
            _collisions->setCollisionCount(1);
            _collisions->setLayer(layer.getId());
            *_collisions->getCollision(0) = _working;
        }
    }
    // This is true even if an earlier layer holds a nearer hit and the result stayed as it was.
    return layerHit;
}

}  // namespace varmo::scene::pick
