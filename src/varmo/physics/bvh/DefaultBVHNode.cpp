/*
 * Picks the nearest triangle of one mesh. build widens the node's bound from the chunks' bounds,
 * while intersectRay goes through the mesh's chunks itself, drops those whose own bound the ray
 * misses and tests the triangles of the rest. It does not read the node's bound, so its result
 * does not depend on build. The collision's distance is both the limit on entry and the best hit
 * so far, so the caller sets it before the call.
 */
#include "varmo/physics/bvh/DefaultBVHNode.h"

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <utility>

#include "varmo/math/intersection/IntersectionT.h"
#include "varmo/physics/bound/IBoundingVolume.h"
#include "varmo/physics/chunk/IChunk.h"
#include "varmo/physics/ICollisionMesh.h"
#include "varmo/physics/intersection/IntersectionResult.h"
#include "varmo/physics/pick/Collision.h"

namespace varmo::physics::bvh {

namespace {

using Intersection = math::intersection::IntersectionT<double, double>;
using Vector3 = math::algebra::Vector3T<double, double>;

Vector3 pointOf(chunk::IChunk::Vertex const& v) {
    // Widened before the sum, so a small w survives beside a large z: 16777216 and 0.5 give
    // 16777216.5, which a float cannot hold. Chunk::setVertices sums the same way, which keeps
    // bounds and triangles in agreement.
    return {v.x, v.y, static_cast<double>(v.z) + static_cast<double>(v.w)};
}

}  // namespace

DefaultBVHNode::DefaultBVHNode(std::shared_ptr<bound::IBoundingVolume> bound)
    : BoundingVolumeHierachyBase(std::move(bound)) {}

void DefaultBVHNode::build() {
    if (_mesh == nullptr || !_bound) {
        return;
    }
    for (auto const& chunk : _mesh->getChunks()) {
        _bound->extendBoundary(chunk->getBound());
    }
}

bool DefaultBVHNode::intersectRay(pick::Collision* collision, math::intersection::RayT<double, double> const& ray) {
    if (_mesh == nullptr) {
        return false;
    }
    bool updated = false;
    intersection::IntersectionResult result;
    for (auto const& chunk : _mesh->getChunks()) {
        auto const& chunkBound = chunk->getBound();
        // A chunk without a bound is passed over, so its triangles cannot be hit.
        if (!chunkBound || !chunkBound->intersectsRay(&result, ray, 0.0, Intersection::ClippingFar)) {
            continue;
        }
        auto const& indices = chunk->getIndices();
        auto const& vertices = chunk->getVertices();
        if (indices.size() % 3 != 0) {
            throw std::out_of_range("chunk index list is not whole triangles");
        }
        // One scan up front keeps the range check out of the triangle loop.
        if (!indices.empty() && *std::max_element(indices.begin(), indices.end()) >= vertices.size()) {
            throw std::out_of_range("chunk index past its vertices");
        }
        for (std::size_t i = 0; i < indices.size(); i += 3) {
            Vector3 const a = pointOf(vertices[indices[i]]);
            Vector3 const b = pointOf(vertices[indices[i + 1]]);
            Vector3 const c = pointOf(vertices[indices[i + 2]]);
            double t = 0.0;
            // Written as a negation so that a NaN distance is refused too. On a tie the earlier
            // triangle stays: from a limit of 10, hits at 7, 7 and 4 store the first 7 and then
            // the 4.
            if (!Intersection::Intersect(&t, ray, a, b, c) || !(t < collision->distance)) {
                continue;
            }
            collision->distance = t;
            collision->chunk = chunk;
            collision->position = ray.origin + ray.direction * t;
            collision->id = chunk->getId();
            // These are places in the index list, not vertex numbers: the third triangle gives 6,
            // 7, 8.
            collision->triangle = {static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(i + 1),
                                   static_cast<std::uint32_t>(i + 2)};
            updated = true;
        }
    }
    return updated;
}

}  // namespace varmo::physics::bvh
