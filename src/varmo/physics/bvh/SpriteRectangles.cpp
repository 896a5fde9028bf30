/*
 * Compares the ray's screen point with one pixel rectangle per chunk, in the mesh's order. The
 * distance is written with a hit but not compared, so list order and not depth settles an overlap.
 */
#include "varmo/physics/bvh/SpriteRectangles.h"

#include "varmo/base/toolkit/PointT.h"
#include "varmo/base/toolkit/ScalarCast.h"
#include "varmo/physics/chunk/IChunk.h"
#include "varmo/physics/ICollisionMesh.h"
#include "varmo/physics/pick/Collision.h"

namespace varmo::physics::bvh::detail {

namespace {

using Vector3 = math::algebra::Vector3T<double, double>;

// Toward zero, saturating: positions come from content and may be anything.
template <class U>
int truncate(U v) {
    return base::toolkit::detail::scalarCast<int>(v);
}

}  // namespace

bool IntersectSprites(ICollisionMesh const& mesh, pick::Collision* collision,
                      math::intersection::RayT<double, double> const& ray,
                      base::toolkit::RectangleT<int>& work) {
    Vector3 const& origin = mesh.getOwnerPosition();
    base::toolkit::PointT<int> const point(truncate(ray.screenPoint.x), truncate(ray.screenPoint.y));
    bool hit = false;
    for (auto const& chunk : mesh.getChunks()) {
        auto const& vertices = chunk->getVertices();
        auto const& first = vertices.at(0);
        auto const& extent = vertices.at(1);
        Vector3 const anchor = origin + Vector3(first.x, first.y, first.z);
        // The anchor is cut to whole pixels before the extent is added: 100.7 with -10.5 gives 89,
        // not 90. The collision still gets the uncut anchor.
        int const ax = truncate(anchor.x);
        int const ay = truncate(anchor.y);
        // The extent's y points up and the rectangle's down, so the top is the anchor less max y.
        // Anchor (100, 200) with extent (-10, -5, 10, 25) gives left 90, top 175, width 20 and
        // height 30.
        work = base::toolkit::RectangleT<int>(truncate(static_cast<float>(ax) + extent.x),
                                              truncate(static_cast<float>(ay) - extent.w),
                                              truncate(extent.z - extent.x), truncate(extent.w - extent.y));
        if (!work.containPoint(point)) {
            continue;
        }
        collision->position = anchor;
        collision->distance = anchor.distance(ray.origin);
        collision->chunk = chunk;
        collision->id = chunk->getId();
        hit = true;
    }
    return hit;
}

}  // namespace varmo::physics::bvh::detail
