#pragma once

#include <memory>

#include "varmo/base/object/IObject.h"
#include "varmo/math/algebra/QuaternionT.h"
#include "varmo/math/algebra/Vector3T.h"

namespace varmo::geometry {
class IGeometryManager;
}
namespace varmo::graphics::device {
class IGraphicsDevice;
}
namespace varmo::scene {
class ISceneManager;
}
namespace varmo::scene::node::shape {
class IShape;
}

namespace varmo::geometry::serialization {

// Decoded content, built on a worker with CPU-side data only; toShape turns it
// into a scene shape on the render thread.
class IShapeData : public base::object::IObject {
public:
    using Vector3 = math::algebra::Vector3T<double, double>;
    using Quaternion = math::algebra::QuaternionT<double, double>;

    virtual std::shared_ptr<scene::node::shape::IShape> toShape(scene::ISceneManager* sceneManager,
                                                                graphics::device::IGraphicsDevice* device,
                                                                IGeometryManager* geometryManager) const = 0;
    virtual void setPosition(Vector3 const& position) = 0;
    virtual void setScale(Vector3 const& scale) = 0;
    virtual void setOrientation(Quaternion const& orientation) = 0;
};

}  // namespace varmo::geometry::serialization
