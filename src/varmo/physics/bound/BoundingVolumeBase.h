/*
 * Supplies harmless defaults for the whole volume interface, so a derived volume only overrides
 * the operations it supports. The mutators do nothing and the tests answer yes, which means an
 * operation a derived class leaves out is silently ignored rather than reported. clone is not
 * defined here and is left to the derived classes.
 */
#pragma once

#include "varmo/base/object/ObjectBase.h"
#include "varmo/physics/bound/IBoundingVolume.h"

namespace varmo::physics::bound {

// The volume that holds everything and never changes; the concrete volumes
// override what they support.
class BoundingVolumeBase : public base::object::ObjectBase<IBoundingVolume> {
public:
    void reset() override {}
    void fromVertices(std::shared_ptr<base::container::ByteArray> const&,
                      std::shared_ptr<graphics::buffer::VertexComponent const> const&) override {}
    void fromExtremes(Vector3 const&, Vector3 const&) override {}
    void transform(math::algebra::Matrix4T<double, double> const&) override {}
    void extendBoundary(std::shared_ptr<IBoundingVolume const> const&) override {}
    void extendPoint(Vector3 const&) override {}
    bool isInFrustum(math::primitive::FrustumT<double, double> const&) const override { return true; }
    void extendMaxZ(double) override {}
    void setMaxZ(double) override {}
    bool containPoint(Vector3 const&) const override { return true; }
    // Reports a hit without writing an entry distance, so a caller of this default must not read
    // one from the result.
    bool intersectsRay(intersection::IntersectionResult*, math::intersection::RayT<double, double> const&,
                       double, double) const override {
        return true;
    }
    Vector3 const& getMax() const override { return Vector3::Largest(); }
    void setMax(Vector3 const&) override {}
    Vector3 const& getMin() const override { return Vector3::Smallest(); }
    void setMin(Vector3 const&) override {}
    Vector3 const& getCenter() const override { return Vector3::Zero(); }
};

}  // namespace varmo::physics::bound
