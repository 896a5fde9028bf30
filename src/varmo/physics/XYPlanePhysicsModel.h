#pragma once

#include "varmo/physics/TrianglesPhysicsModel.h"

namespace varmo::physics {

// The ground of the tile-geometry layer: every ray that reaches the plane
// z = 0 in front of its origin and within its far distance hits "terrain",
// carried by the mesh's first chunk. It has no geometry of its own, so its
// bound is unbounded and it is always in the frustum.
class XYPlanePhysicsModel : public TrianglesPhysicsModel {
public:
    XYPlanePhysicsModel();

    bool isInFrustum(math::primitive::FrustumT<double, double> const&) const override { return true; }
    // A ray parallel to the ground or pointing away from it misses: a hit
    // behind the camera would otherwise beat every real hit of a pick.
    // Throws std::out_of_range when the mesh holds no chunk.
    bool intersectRay(pick::Collision* collision, math::intersection::RayT<double, double> const& ray) override;
};

}  // namespace varmo::physics
