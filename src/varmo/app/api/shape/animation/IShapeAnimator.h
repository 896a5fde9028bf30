#pragma once

#include <memory>

#include "varmo/app/api/animation/IAnimator.h"
#include "varmo/app/api/shape/IShape.h"

namespace varmo::app::api::shape::animation {

// An animator of host shapes (polygons and polylines). Shapes are collected
// while it is idle; a stop empties the list, so each start needs new ones.
class IShapeAnimator : public api::animation::IAnimator {
public:
    // Ignored while running.
    virtual void addShape(std::shared_ptr<IShape> const& shape) = 0;
    // Ignored while running; polylines go too. The shapes stay untouched.
    virtual void clearPolygons() = 0;
    // Read at stop, so it may change while running.
    virtual void setHideAtStop(bool hide) = 0;
};

}  // namespace varmo::app::api::shape::animation
