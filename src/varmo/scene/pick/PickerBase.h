#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "varmo/base/event/Event.h"
#include "varmo/base/event/EventDispatcherBase.h"
#include "varmo/physics/pick/Collision.h"
#include "varmo/scene/pick/IPicker.h"

namespace varmo::view {
class IRenderView;
}
namespace varmo::scene::layer {
class ILayer;
}

namespace varmo::scene::pick {

// What every picker shares: the result list, the last ray, the nearest
// distance of the running pick and the pick event. Picking runs on the
// render thread; it sets the process-wide ClippingFar to the largest double
// before and after each query.
class PickerBase : public base::event::EventDispatcherBase<IPicker> {
public:
    void setFireEvent(bool fire) override { _fireEvent = fire; }
    void setComareLayer(bool compare) override { _compareLayer = compare; }
    std::shared_ptr<physics::pick::ICollisions> const& pickScreenPoint(Vector2 const& point,
                                                                       std::string const& layer,
                                                                       int eventCode) override;
    std::shared_ptr<physics::pick::ICollisions> const& pickScreenPoint(Vector2 const& point,
                                                                       LayerNames const& layers,
                                                                       int eventCode) override;
    Ray const& getRay() const override { return _ray; }
    std::shared_ptr<physics::pick::ICollisions> const& pickRay(Ray const& ray, std::string const& layer,
                                                               int eventCode) override;
    // Resets the result, runs the query, stores the ray's screen point and,
    // while firing is on, dispatches the pick event on the hit layer.
    // Exceptions of the hierarchies reach the caller.
    std::shared_ptr<physics::pick::ICollisions> const& pickRay(Ray const& ray, LayerNames const& layers,
                                                               int eventCode) override;

    bool getFireEvent() const { return _fireEvent; }
    bool getCompareLayer() const { return _compareLayer; }
    int getEventCode() const { return _eventCode; }

protected:
    PickerBase(view::IRenderView const& view, std::uint32_t slots);

    // Dispatches the event with the result to the layer the result names.
    void _fireEvents() override;
    void _updateRay(Vector2 const& point) override;

    // The collisionable layer of that id, or null.
    std::shared_ptr<layer::ILayer> _findPickableLayer(std::string const& name) const;
    // Tests the ray against every model the layer's collector holds this
    // frame; a hit strictly nearer than the nearest so far becomes the
    // result. Renderables without a mesh or a physics model are skipped.
    // True when the layer had any hit.
    bool _pickLayer(layer::ILayer const& layer, Ray const& ray);

    bool _fireEvent = true;
    bool _compareLayer = true;
    std::shared_ptr<physics::pick::ICollisions> _collisions;
    Ray _ray;
    double _nearestDistance = 0.0;
    // Not owned.
    view::IRenderView const* _renderView;
    base::event::Event _event;
    int _eventCode = 0;
    // The working record of the running pick.
    physics::pick::Collision _working;
};

}  // namespace varmo::scene::pick
