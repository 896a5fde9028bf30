#pragma once

#include <memory>

#include "varmo/base/object/IObject.h"
#include "varmo/math/algebra/Matrix4T.h"
#include "varmo/math/algebra/Vector3T.h"
#include "varmo/math/intersection/RayT.h"
#include "varmo/math/primitive/FrustumT.h"

namespace varmo::base::container {
class ByteArray;
}
namespace varmo::graphics::buffer {
class VertexComponent;
}
namespace varmo::physics::intersection {
struct IntersectionResult;
}

namespace varmo::physics::bound {

// A 3-D volume around geometry: visibility, containment and ray tests, and
// growth as geometry is added.
class IBoundingVolume : public base::object::IObject {
public:
    using Vector3 = math::algebra::Vector3T<double, double>;

    virtual void reset() = 0;
    virtual void fromVertices(std::shared_ptr<base::container::ByteArray> const& bytes,
                              std::shared_ptr<graphics::buffer::VertexComponent const> const& layout) = 0;
    virtual void fromExtremes(Vector3 const& min, Vector3 const& max) = 0;
    virtual void transform(math::algebra::Matrix4T<double, double> const& m) = 0;
    virtual void extendBoundary(std::shared_ptr<IBoundingVolume const> const& other) = 0;
    virtual void extendPoint(Vector3 const& point) = 0;
    virtual bool isInFrustum(math::primitive::FrustumT<double, double> const& frustum) const = 0;
    // Raises the top to z when z is higher.
    virtual void extendMaxZ(double z) = 0;
    virtual void setMaxZ(double z) = 0;
    virtual bool containPoint(Vector3 const& point) const = 0;
    // On a hit within [nearDistance, farDistance] the entry distance goes to
    // the result.
    virtual bool intersectsRay(intersection::IntersectionResult* result,
                               math::intersection::RayT<double, double> const& ray, double nearDistance,
                               double farDistance) const = 0;
    virtual std::shared_ptr<IBoundingVolume> clone() const = 0;
    virtual Vector3 const& getMax() const = 0;
    virtual void setMax(Vector3 const& max) = 0;
    virtual Vector3 const& getMin() const = 0;
    virtual void setMin(Vector3 const& min) = 0;
    virtual Vector3 const& getCenter() const = 0;
};

}  // namespace varmo::physics::bound
