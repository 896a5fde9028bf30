/*
 * Keeps a sphere for frustum tests next to a pair of angle extremes that are stored separately.
 * The radius is set by reset and fromExtremes alone; the setters and transform change only the
 * extremes and the centre.
 */
#include "varmo/physics/bound/SphereBounds.h"

#include "varmo/physics/bound/AxisAlignedBoundingBox.h"

#include <limits>

#include "varmo/base/container/ByteArray.h"
#include "varmo/common/Log.h"
#include "varmo/math/MathConstants.h"
#include "varmo/math/intersection/IntersectionT.h"

namespace varmo::physics::bound {

std::shared_ptr<base::object::IObject> SphereBounds::memberwiseClone() const {
    // The constructor's reset has already filled the extremes, and the assignment copies only the
    // sphere, so the copy keeps the reset extremes.
    auto copy = std::make_shared<SphereBounds>();
    *copy = *this;
    return copy;
}

std::shared_ptr<IBoundingVolume> SphereBounds::clone() const {
    auto copy = std::make_shared<SphereBounds>();
    *copy = *this;
    return copy;
}

void SphereBounds::reset() {
    _sphere = Sphere(Vector3::Zero(), 16.0);
    _min = Vector3(0.0, math::PI * 0.5, 0.0);
    _max = Vector3(2.0 * math::PI, -math::PI * 0.5, 0.0);
}

void SphereBounds::fromVertices(std::shared_ptr<base::container::ByteArray> const& bytes,
                                std::shared_ptr<graphics::buffer::VertexComponent const> const&) {
    Vector3 min;
    Vector3 max;
    ReadVertexExtremes(bytes.get(), &min, &max);
    fromExtremes(min, max);
}

void SphereBounds::fromExtremes(Vector3 const&, Vector3 const& max) {
    reset();
    // Must follow reset, which puts the radius back to 16. The min argument plays no part: a max
    // of (3, 4, 0) gives radius 5.
    _sphere.radius = max.length();
}

void SphereBounds::transform(math::algebra::Matrix4T<double, double> const& m) {
    _max = m * _max;
    _min = m * _min;
    _sphere.center = Vector3::Zero();
}

bool SphereBounds::isInFrustum(math::primitive::FrustumT<double, double> const& frustum) const {
    return math::intersection::IntersectionT<double, double>::Intersect(frustum, _sphere);
}

void SphereBounds::setMax(Vector3 const& max) {
    _max = max;
    // The radius stays as it was, and a later transform returns the centre to the origin.
    _sphere.center = (_max + _min) * 0.5;
}

void SphereBounds::setMin(Vector3 const& min) {
    _min = min;
    _sphere.center = (_max + _min) * 0.5;
}

}  // namespace varmo::physics::bound
