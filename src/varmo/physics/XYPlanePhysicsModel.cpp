/*
 * Intersects the pick ray with the ground plane directly and fills the collision itself, using
 * neither the bound, the root hierarchy nor the scratch members of its base class. The mesh is
 * needed only to supply the chunk a hit is reported on.
 */
#include "varmo/physics/XYPlanePhysicsModel.h"

#include <stdexcept>

#include "varmo/math/intersection/IntersectionT.h"
#include "varmo/math/primitive/PlaneT.h"
#include "varmo/physics/bound/LargestBounds.h"
#include "varmo/physics/ICollisionMesh.h"
#include "varmo/physics/pick/Collision.h"

namespace varmo::physics {

namespace {
using Intersection = math::intersection::IntersectionT<double, double>;
using Plane = math::primitive::PlaneT<double, double>;
}  // namespace

XYPlanePhysicsModel::XYPlanePhysicsModel() : TrianglesPhysicsModel(std::make_shared<bound::LargestBounds>()) {}

bool XYPlanePhysicsModel::intersectRay(pick::Collision* collision,
                                       math::intersection::RayT<double, double> const& ray) {
    double t = 0.0;
    // Parallel rays leave t at 0, which the test below turns into a miss.
    Intersection::Intersect(&t, ray, Plane::ZUpPlane());
    // The negated comparison also turns a NaN into a miss. From z 100 straight down with a unit
    // direction, t is 100: a hit when the far distance is 200, a miss when it is 50.
    if (!(t > 0.0) || t > ray.farDistance) {
        return false;
    }
    if (_mesh == nullptr) {
        throw std::out_of_range("the ground model has no mesh");
    }
    collision->chunk = _mesh->getChunks().at(0);
    collision->triangle = {0, 0, 0};
    collision->id = "terrain";
    collision->position = ray.origin + ray.direction * t;
    // The ray parameter equals a world distance only when the ray's direction has unit length.
    collision->distance = t;
    return true;
}

}  // namespace varmo::physics
