/*
 * Stores a box as two corners plus a cached centre, fills it from vertex bytes or given extremes,
 * and tests it against points, frustums and rays. Vertex bytes go through ReadVertexExtremes and
 * then fromExtremes, which refreshes the centre along with the corners. Code that writes a corner
 * directly has to call _updateCenter itself, or getCenter keeps answering the old value.
 */
#include "varmo/physics/bound/AxisAlignedBoundingBox.h"

#include <limits>

#include "varmo/base/container/ByteArray.h"
#include "varmo/common/Log.h"
#include "varmo/math/intersection/IntersectionT.h"
#include "varmo/physics/intersection/IntersectionResult.h"

namespace varmo::physics::bound {

namespace {
using Intersection = math::intersection::IntersectionT<double, double>;
constexpr unsigned int kTripleBytes = 3 * sizeof(float);
}  // namespace

std::shared_ptr<base::object::IObject> AxisAlignedBoundingBox::memberwiseClone() const {
    return std::make_shared<AxisAlignedBoundingBox>(*this);
}

std::shared_ptr<IBoundingVolume> AxisAlignedBoundingBox::clone() const {
    return std::make_shared<AxisAlignedBoundingBox>();
}

void AxisAlignedBoundingBox::reset() {
    _box = Box();
    _updateCenter();
}

void ReadVertexExtremes(base::container::ByteArray* bytes, IBoundingVolume::Vector3* min,
                        IBoundingVolume::Vector3* max) {
    // The extremes start reversed so that the first point replaces both of them on every axis.
    // They are set before the null check, so the caller gets defined values even without an array.
    float constexpr kLargest = std::numeric_limits<float>::max();
    *min = IBoundingVolume::Vector3(kLargest, kLargest, kLargest);
    *max = IBoundingVolume::Vector3(-kLargest, -kLargest, -kLargest);
    if (bytes == nullptr) {
        return;
    }
    // The reads move the array's own position, which is left after the last whole point and not
    // put back.
    bytes->setPosition(0);
    unsigned int const length = bytes->getLength();
    // Vertex bytes come from tiles: only whole triples are read, so a short
    // tail cannot run the reads past the end.
    if (length % kTripleBytes != 0) {
        common::log2Warn(common::kTagCore, "vertex bytes end in a partial point (%u bytes); it is ignored", length);
    }
    // With 4-byte floats a point takes 12 bytes, so 28 bytes give 24 here: two points are read and
    // 4 bytes stay unread.
    unsigned int const whole = length - length % kTripleBytes;
    while (bytes->getPosition() < whole) {
        // Three statements: the order of the reads matters.
        double const x = bytes->readFloat32();
        double const y = bytes->readFloat32();
        double const z = bytes->readFloat32();
        IBoundingVolume::Vector3 const p(x, y, z);
        // Each axis is handled on its own: the points (1,5,0) and (3,2,0) give the minimum (1,2,0)
        // and the maximum (3,5,0), neither of which is an input point.
        min->floor(p);
        max->ceil(p);
    }
}

void AxisAlignedBoundingBox::fromVertices(std::shared_ptr<base::container::ByteArray> const& bytes,
                                          std::shared_ptr<graphics::buffer::VertexComponent const> const&) {
    Vector3 min;
    Vector3 max;
    ReadVertexExtremes(bytes.get(), &min, &max);
    fromExtremes(min, max);
}

// The corners are not compared or swapped, so the reversed extremes of an array without points
// pass through unchanged.
void AxisAlignedBoundingBox::fromExtremes(Vector3 const& min, Vector3 const& max) {
    _box.min = min;
    _box.max = max;
    _updateCenter();
}

void AxisAlignedBoundingBox::transform(math::algebra::Matrix4T<double, double> const& m) {
    _box.min = m * _box.min;
    _box.max = m * _box.max;
    _updateCenter();
}

void AxisAlignedBoundingBox::extendBoundary(std::shared_ptr<IBoundingVolume const> const& other) {
    if (!other) {
        return;
    }
    _box.expand(other->getMax());
    _box.expand(other->getMin());
    _updateCenter();
}

void AxisAlignedBoundingBox::extendPoint(Vector3 const& point) {
    _box.expand(point);
    _updateCenter();
}

bool AxisAlignedBoundingBox::isInFrustum(math::primitive::FrustumT<double, double> const& frustum) const {
    return Intersection::Intersect(frustum, _box);
}

// Can only raise the top, while setMaxZ also lowers it: from a top of 10, a z of 5 leaves 10 here
// but gives 5 there.
void AxisAlignedBoundingBox::extendMaxZ(double z) {
    if (z > _box.max.z) {
        _box.max.z = z;
    }
}

void AxisAlignedBoundingBox::setMaxZ(double z) {
    _box.max.z = z;
}

bool AxisAlignedBoundingBox::containPoint(Vector3 const& point) const {
    return _box.contains(point);
}

bool AxisAlignedBoundingBox::intersectsRay(intersection::IntersectionResult* result,
                                           math::intersection::RayT<double, double> const& ray,
                                           double nearDistance, double farDistance) const {
    // The result must not be null, since its distance field is handed over as the output; no other
    // field of it is touched here.
    return Intersection::Intersect(&result->distance, ray, _box, nearDistance, farDistance);
}

void AxisAlignedBoundingBox::setMax(Vector3 const& max) {
    _box.max = max;
    _updateCenter();
}

void AxisAlignedBoundingBox::setMin(Vector3 const& min) {
    _box.min = min;
    _updateCenter();
}

}  // namespace varmo::physics::bound
