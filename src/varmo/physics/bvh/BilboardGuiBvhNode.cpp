/*
 * Builds a tree of GUI components from the chunks of a mesh and finds the component under a tap.
 * build makes one window node per group and sinks the other chunks into the nodes that contain
 * them. intersectRay makes the tap relative to the projected anchor, and each node maps that point
 * into its own local space before testing its chunk. The mesh and the group start indices must be
 * set before build, because the nodes copy the mesh pointer when they are made.
 */
#include "varmo/physics/bvh/BilboardGuiBvhNode.h"

#include <cstdint>
#include <stdexcept>
#include <utility>

#include "varmo/base/toolkit/ScalarCast.h"
#include "varmo/graphics/effect/EffectParameterType.h"
#include "varmo/graphics/renderable/IRenderable.h"
#include "varmo/graphics/view/IViewport.h"
#include "varmo/math/algebra/QuaternionT.h"
#include "varmo/physics/bound/AxisAlignedBoundingBox.h"
#include "varmo/physics/chunk/IChunk.h"
#include "varmo/physics/ICollisionMesh.h"
#include "varmo/physics/pick/Collision.h"
#include "varmo/view/IRenderView.h"

namespace varmo::physics::bvh {

namespace {

using Matrix4 = math::algebra::Matrix4T<double, double>;
using Quaternion = math::algebra::QuaternionT<double, double>;
using Vector3 = BilboardGuiBvhNode::Vector3;
using base::toolkit::detail::scalarCast;
using base::toolkit::detail::wrapAdd;
using base::toolkit::detail::wrapMul;

// Squared distance in whole pixels, in 32-bit integers.
std::int32_t squaredPixels(Vector3 const& a, Vector3 const& b) {
    // The differences become integers before they are squared, so offsets of 3 and 4 with no z
    // give 25.
    std::int32_t const dx = scalarCast<std::int32_t>(a.x - b.x);
    std::int32_t const dy = scalarCast<std::int32_t>(a.y - b.y);
    std::int32_t const dz = scalarCast<std::int32_t>(a.z - b.z);
    return wrapAdd(wrapAdd(wrapMul(dx, dx), wrapMul(dy, dy)), wrapMul(dz, dz));
}

}  // namespace

BilboardGuiBvhNode::BilboardGuiBvhNode(view::IRenderView const* view,
                                       std::shared_ptr<bound::IBoundingVolume> const& bound)
    : BoundingVolumeHierachyBase(bound), _view(view) {}

void BilboardGuiBvhNode::_clear() {
    // Children are emptied before they are released, so a node still held elsewhere keeps no chunk
    // or subtree from the old build.
    for (auto const& child : _children) {
        child->_clear();
    }
    _children.clear();
    _chunk.reset();
    _leaf = true;
    _chunkIndex = 0;
    _groupIndex = 0;
}

BilboardGuiBvhNode::NodePtr BilboardGuiBvhNode::_makeChild(std::shared_ptr<chunk::IChunk> const& chunk,
                                                           std::int32_t chunkIndex,
                                                           std::int32_t groupIndex) const {
    // The node gets its own box with the chunk's extremes. The chunk's bound must not be null
    // here; callers make sure of that by passing _isContainChunk first.
    auto box = std::make_shared<bound::AxisAlignedBoundingBox>();
    box->fromExtremes(chunk->getBound()->getMin(), chunk->getBound()->getMax());
    auto child = std::make_shared<BilboardGuiBvhNode>(_view, box);
    child->_mesh = _mesh;
    child->_chunk = chunk;
    child->_chunkCount = _chunkCount;
    child->_chunkIndex = chunkIndex;
    child->_groupIndex = groupIndex;
    return child;
}

bool BilboardGuiBvhNode::_isContainChunk(bound::IBoundingVolume const& bound, chunk::IChunk const& chunk) {
    auto const& chunkBound = chunk.getBound();
    if (!chunkBound) {
        return false;
    }
    Vector3 const& min = chunkBound->getMin();
    Vector3 const& max = chunkBound->getMax();
    // Only x and y count, and shared edges are inside, so a chunk of the same size nests under the
    // one placed before it.
    return min.x >= bound.getMin().x && min.y >= bound.getMin().y && max.x <= bound.getMax().x &&
           max.y <= bound.getMax().y;
}

void BilboardGuiBvhNode::_place(std::shared_ptr<chunk::IChunk> const& chunk, std::int32_t chunkIndex) {
    bool placed = false;
    for (auto const& child : _children) {
        // The loop does not stop at the first match, so a chunk inside two overlapping siblings
        // gets a node under both. For a panel spanning 10 to 60 on both axes, a chunk spanning 20
        // to 30 goes down into the panel.
        if (_isContainChunk(*child->_bound, *chunk)) {
            child->_place(chunk, chunkIndex);
            placed = true;
        }
    }
    if (!placed) {
        // Nodes already placed are not moved, so a container has to come before its contents in
        // the mesh's chunk order to hold them.
        _children.push_back(_makeChild(chunk, chunkIndex, _groupIndex));
        _leaf = false;
    }
}

void BilboardGuiBvhNode::build() {
    _clear();
    if (_mesh == nullptr || !_bound) {
        return;
    }
    _chunkCount = _mesh->getChunkCount();
    // The root's area is fixed rather than taken from the chunks; windows must lie within 10000 of
    // the anchor on x and y.
    _bound->fromExtremes(Vector3(-10000.0, -10000.0, -0.5), Vector3(10000.0, 10000.0, 0.5));
    auto const& chunks = _mesh->getChunks();
    auto const groups = static_cast<std::int32_t>(_rootStartIndices.size());
    for (std::int32_t group = 0; group < groups; ++group) {
        int const start = _rootStartIndices[static_cast<std::size_t>(group)];
        // A group ends where the next one starts, and the last ends at the chunk count: starts {0,
        // 4} with 9 chunks give 0 to 3 and 4 to 8.
        int const end = group + 1 < groups ? _rootStartIndices[static_cast<std::size_t>(group) + 1] : _chunkCount;
        auto const& window = chunks.at(static_cast<std::size_t>(start));
        if (!_isContainChunk(*_bound, *window)) {
            throw std::logic_error("chunk is not exist.");
        }
        auto const node = _makeChild(window, start, group);
        _children.push_back(node);
        _leaf = false;
        // Each chunk goes down from its own window, so a chunk after a nested
        // run lands beside that run and overlapping windows keep their
        // components apart.
        for (int index = start + 1; index < end; ++index) {
            auto const& chunk = chunks.at(static_cast<std::size_t>(index));
            if (_isContainChunk(*node->_bound, *chunk)) {
                node->_place(chunk, index);
            } else if (_isContainChunk(*_bound, *chunk)) {
                // The chunk keeps its group index although it is no child of the window, because
                // that index selects the renderable used for its hit test.
                _children.push_back(_makeChild(chunk, index, group));
            }
        }
    }
}

Matrix4 BilboardGuiBvhNode::_getRenderableTransform(graphics::renderable::IRenderable const& renderable) {
    using graphics::effect::EffectParameterType;
    auto const& r = renderable.getParameter(EffectParameterType::PixelRotation);
    auto const& ts = renderable.getParameter(EffectParameterType::PixelTranslationScale);
    auto const& anchor = renderable.getParameter(EffectParameterType::PixelAnchor);
    // The shader draws a corner p at s = R'(p) * scale + t + a, R' turning
    // by the conjugate of the quaternion; a point s is then over the corner
    // p = R((s - t - a) / scale), the anchor taken off before the turn.
    Quaternion const rotation(r.x, r.y, r.z, r.w);
    Vector3 const scale(1.0 / static_cast<double>(ts.z), 1.0 / static_cast<double>(ts.w), 1.0);
    // The offset is divided by the scale because it is added after scaling. With no turn, scale 2,
    // translation (10, 20) and a zero anchor, the shift is (-5, -10), and the point (30, 40) maps
    // to (10, 10).
    Vector3 const shift(-(static_cast<double>(ts.x) + static_cast<double>(anchor.x)) * scale.x,
                        -(static_cast<double>(ts.y) + static_cast<double>(anchor.y)) * scale.y, 0.0);
    Vector3 const translation = rotation * shift;
    Matrix4 transform;
    Matrix4::BuildTransform(&transform, translation, rotation.toMatrix3(), scale);
    return transform;
}

bool BilboardGuiBvhNode::_localHit(Vector3 const& point, Vector3* local) const {
    if (_mesh == nullptr || !_chunk) {
        return false;
    }
    // Throws std::out_of_range when the mesh has no renderable for this group.
    auto const& renderable = _mesh->getRenderables().at(static_cast<std::size_t>(_groupIndex));
    std::uint64_t const first = renderable->getIndexOffset();
    std::uint64_t const last = first + renderable->getIndexLength();
    std::uint64_t const offset = _chunk->getIndexOffset();
    // The chunk's whole index range must lie in the renderable's. For a renderable covering 60 up
    // to 90, a chunk at 84 with length 6 passes and one with length 12 does not.
    if (offset < first || offset + _chunk->getIndexLength() > last) {
        return false;
    }
    *local = _getRenderableTransform(*renderable) * point;
    // The GUI is flat, so the containment test is made at z = 0.
    local->z = 0.0;
    return _chunk->getBound() && _chunk->getBound()->containPoint(*local);
}

bool BilboardGuiBvhNode::_doIntersectAll(std::vector<pick::Collision>* hits, Vector3 const& point,
                                         Ray const& ray) {
    Vector3 local;
    if (!_localHit(point, &local)) {
        return false;
    }
    bool childHit = false;
    for (auto const& child : _children) {
        // The child is called before the or, so an earlier hit does not short-circuit the
        // remaining siblings.
        childHit = child->_doIntersectAll(hits, point, ray) || childHit;
    }
    // A hit further down replaces this node's own, so a container is reported only where none of
    // its children is hit.
    if (childHit) {
        return true;
    }
    pick::Collision hit;
    hit.position = _mesh->getOwnerPosition();
    // Measured from the component's centre, so where components overlap the tap goes to the one
    // whose centre is closer.
    hit.distance = squaredPixels(local, _chunk->getBound()->getCenter());
    hit.chunk = _chunk;
    hit.id = _chunk->getId();
    hits->push_back(std::move(hit));
    return true;
}

bool BilboardGuiBvhNode::_doIntersectRay(pick::Collision* collision, Vector3 const& point, Ray const& ray) {
    Vector3 local;
    if (!_localHit(point, &local)) {
        return false;
    }
    for (auto const& child : _children) {
        if (child->_doIntersectRay(collision, point, ray)) {
            return true;
        }
    }
    collision->position = _mesh->getOwnerPosition();
    // This distance runs from the ray origin to the owner's position, unlike the squared pixels
    // that _doIntersectAll stores.
    collision->distance = collision->position.distance(ray.origin);
    collision->chunk = _chunk;
    return true;
}

Vector3 BilboardGuiBvhNode::_getRayPosition(Ray const& ray) {
    // Without a view, mesh or owner the anchor is zero and the tap stays in plain screen
    // coordinates.
    Vector3 const anchor = _view != nullptr && _mesh != nullptr && _mesh->hasOwner()
                               ? _view->project(_mesh->getOwnerPosition())
                               : Vector3::Zero();
    return {ray.screenPoint.x - anchor.x, ray.screenPoint.y - anchor.y, 0.0};
}

bool BilboardGuiBvhNode::intersectRay(pick::Collision* collision, Ray const& ray) {
    if (_mesh == nullptr) {
        return false;
    }
    Vector3 const point = _getRayPosition(ray);
    _hits.clear();
    bool any = false;
    // The search starts at the children because the root has no chunk and would fail its own hit
    // test.
    for (auto const& child : _children) {
        any = child->_doIntersectAll(&_hits, point, ray) || any;
    }
    if (!any || _hits.empty()) {
        return false;
    }
    auto const* best = &_hits.front();
    for (auto const& hit : _hits) {
        // The strict comparison keeps the earlier hit when two are equally far.
        if (hit.distance < best->distance) {
            best = &hit;
        }
    }
    double const diagonal = _view != nullptr ? _view->getViewport().getRectangle().getDiagonalLength() : 1.0;
    int const zOrder = _mesh->getOwnerZOrder();
    *collision = *best;
    // A squared distance of 25 on a diagonal of 1000 with z-order 3 gives 0.025 - 3 = -2.975, so a
    // higher z-order lowers the result. A diagonal of zero skips the division.
    collision->distance = (diagonal > 0.0 ? best->distance / diagonal : best->distance) - zOrder;
    return true;
}

}  // namespace varmo::physics::bvh
