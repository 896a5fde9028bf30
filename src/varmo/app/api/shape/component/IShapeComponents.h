#pragma once

#include <memory>

#include "varmo/app/api/IApiObject.h"
#include "varmo/math/algebra/Vector3T.h"

namespace varmo::scene::node::shape {
class IShape;
}

namespace varmo::app::api::shape {
struct LineBatchSource;
}

namespace varmo::app::api::shape::component {

// The geometry of one shape: built on the background worker, made a scene
// shape on the render thread.
class IShapeComponents : public IApiObject {
public:
    // Null before enable, after release and after a build that failed.
    virtual std::shared_ptr<scene::node::shape::IShape> const& getShape() const = 0;
    // What the scene shape's vertices are offsets from.
    virtual math::algebra::Vector3T<double, double> const& getComponentPosition() const = 0;
    // What the layer's line batch draws the shape from; null for a shape
    // the batch cannot draw (a polygon, a line of more than one draw range)
    // and before the build.
    virtual std::shared_ptr<LineBatchSource const> const& getBatchSource() const = 0;
};

}  // namespace varmo::app::api::shape::component
