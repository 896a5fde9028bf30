#pragma once

#include <memory>
#include <string>
#include <vector>

#include "varmo/base/event/IEventDispatcher.h"
#include "varmo/math/algebra/Vector2T.h"
#include "varmo/math/intersection/RayT.h"

namespace varmo::physics::pick {
class ICollisions;
}

namespace varmo::scene::pick {

// Turns a screen point or a ray into the hit of the listed layers and tells
// the hit layer with event type 0 carrying the caller's code. The picker's
// own listener tables take no part in picking.
class IPicker : public base::event::IEventDispatcher {
public:
    using Vector2 = math::algebra::Vector2T<double, double>;
    using Ray = math::intersection::RayT<double, double>;
    using LayerNames = std::vector<std::string>;

    virtual void setFireEvent(bool fire) = 0;
    virtual void setComareLayer(bool compare) = 0;
    // The result is the picker's one result list, reused by the next pick.
    virtual std::shared_ptr<physics::pick::ICollisions> const& pickScreenPoint(Vector2 const& point,
                                                                               std::string const& layer,
                                                                               int eventCode) = 0;
    virtual std::shared_ptr<physics::pick::ICollisions> const& pickScreenPoint(Vector2 const& point,
                                                                               LayerNames const& layers,
                                                                               int eventCode) = 0;
    // The last ray made from a screen point.
    virtual Ray const& getRay() const = 0;
    virtual std::shared_ptr<physics::pick::ICollisions> const& pickRay(Ray const& ray,
                                                                       std::string const& layer,
                                                                       int eventCode) = 0;
    virtual std::shared_ptr<physics::pick::ICollisions> const& pickRay(Ray const& ray,
                                                                       LayerNames const& layers,
                                                                       int eventCode) = 0;

protected:
    virtual void _doPickRay(Ray const& ray, LayerNames const& layers) = 0;
    virtual void _fireEvents() = 0;
    virtual void _updateRay(Vector2 const& point) = 0;
};

}  // namespace varmo::scene::pick
