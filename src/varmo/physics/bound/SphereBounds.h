#pragma once

#include <memory>
#include <string>

#include "varmo/math/primitive/SphereT.h"
#include "varmo/physics/bound/BoundingVolumeBase.h"

namespace varmo::physics::bound {

// A sphere around the origin, used by round scenes. Only its radius and its
// frustum test take part in culling; the extremes are angle ranges that the
// sphere's users read back, not corners of a box, so growing operations
// leave the volume as it is and no ray ever hits it.
class SphereBounds : public BoundingVolumeBase {
public:
    using Sphere = math::primitive::SphereT<double, double>;

    SphereBounds() { reset(); }
    SphereBounds(SphereBounds const&) = default;
    // Copies the sphere only.
    SphereBounds& operator=(SphereBounds const& other) {
        _sphere = other._sphere;
        return *this;
    }

    std::string toString() const override { return {}; }
    // A new volume with the same sphere.
    std::shared_ptr<base::object::IObject> memberwiseClone() const override;
    std::shared_ptr<IBoundingVolume> clone() const override;

    // Centre at the origin, radius 16, extremes (0, pi/2, 0) and (2 pi, -pi/2, 0).
    void reset() override;
    // Reads packed (x, y, z) floats; the layout is not consulted.
    void fromVertices(std::shared_ptr<base::container::ByteArray> const& bytes,
                      std::shared_ptr<graphics::buffer::VertexComponent const> const& layout) override;
    // Resets, then the radius becomes the length of max.
    void fromExtremes(Vector3 const& min, Vector3 const& max) override;
    // Moves the extremes and puts the centre back at the origin.
    void transform(math::algebra::Matrix4T<double, double> const& m) override;
    bool isInFrustum(math::primitive::FrustumT<double, double> const& frustum) const override;
    bool intersectsRay(intersection::IntersectionResult*, math::intersection::RayT<double, double> const&,
                       double, double) const override {
        return false;
    }
    Vector3 const& getMax() const override { return _max; }
    // The centre follows the middle of the extremes.
    void setMax(Vector3 const& max) override;
    Vector3 const& getMin() const override { return _min; }
    void setMin(Vector3 const& min) override;
    Vector3 const& getCenter() const override { return _sphere.center; }

    Sphere const& getSphere() const { return _sphere; }

private:
    Sphere _sphere;
    Vector3 _min;
    Vector3 _max;
};

}  // namespace varmo::physics::bound
