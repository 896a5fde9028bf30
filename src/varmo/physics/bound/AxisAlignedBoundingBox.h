#pragma once

#include <memory>
#include <string>

#include "varmo/math/primitive/AxisAlignedBoxT.h"
#include "varmo/physics/bound/BoundingVolumeBase.h"

namespace varmo::physics::bound {

// A box volume in doubles. Nothing keeps the corners ordered: a new box is
// empty (minimum at the largest value, maximum at the lowest), extremes are
// stored as given and transforms move each corner on its own. The centre is
// recomputed whenever a corner changes, except by the two top operations.
class AxisAlignedBoundingBox : public BoundingVolumeBase {
public:
    using Box = math::primitive::AxisAlignedBoxT<double, double>;

    AxisAlignedBoundingBox() = default;

    std::string toString() const override { return {}; }
    // A box with the same corners and centre.
    std::shared_ptr<base::object::IObject> memberwiseClone() const override;
    // A new empty box, whatever this one holds.
    std::shared_ptr<IBoundingVolume> clone() const override;

    void reset() override;
    // Reads packed (x, y, z) floats from the start of the array; the layout
    // is not consulted.
    void fromVertices(std::shared_ptr<base::container::ByteArray> const& bytes,
                      std::shared_ptr<graphics::buffer::VertexComponent const> const& layout) override;
    void fromExtremes(Vector3 const& min, Vector3 const& max) override;
    void transform(math::algebra::Matrix4T<double, double> const& m) override;
    // Expands by the other's maximum and then its minimum.
    void extendBoundary(std::shared_ptr<IBoundingVolume const> const& other) override;
    void extendPoint(Vector3 const& point) override;
    bool isInFrustum(math::primitive::FrustumT<double, double> const& frustum) const override;
    void extendMaxZ(double z) override;
    void setMaxZ(double z) override;
    bool containPoint(Vector3 const& point) const override;
    bool intersectsRay(intersection::IntersectionResult* result,
                       math::intersection::RayT<double, double> const& ray, double nearDistance,
                       double farDistance) const override;
    Vector3 const& getMax() const override { return _box.max; }
    void setMax(Vector3 const& max) override;
    Vector3 const& getMin() const override { return _box.min; }
    void setMin(Vector3 const& min) override;
    Vector3 const& getCenter() const override { return _center; }

    Box const& getBox() const { return _box; }

private:
    void _updateCenter() { _center = (_box.min + _box.max) * 0.5; }

    Box _box;
    Vector3 _center = (_box.min + _box.max) * 0.5;
};

// The per-axis extremes of the whole (x, y, z) float triples of vertex
// bytes; a partial tail is ignored with a log line. Without points, min is
// the largest and max the smallest float in every axis.
void ReadVertexExtremes(base::container::ByteArray* bytes, IBoundingVolume::Vector3* min,
                        IBoundingVolume::Vector3* max);

}  // namespace varmo::physics::bound
