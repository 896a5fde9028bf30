#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "varmo/math/algebra/Matrix4T.h"
#include "varmo/math/algebra/Vector3T.h"
#include "varmo/physics/bvh/BoundingVolumeHierachyBase.h"
#include "varmo/physics/pick/Collision.h"

namespace varmo::graphics::renderable {
class IRenderable;
}
namespace varmo::physics::chunk {
class IChunk;
}
namespace varmo::view {
class IRenderView;
}

namespace varmo::physics::bvh {

// The hierarchy of GUI drawn in the map at a projected anchor (information
// windows). The mesh holds the chunks of one or more GUI groups, each group
// drawn by the mesh's renderable of the same index; the first chunk of a
// group is its window and the nodes mirror how components lie within one
// another, so the innermost component under the finger wins.
class BilboardGuiBvhNode : public BoundingVolumeHierachyBase {
public:
    using Vector3 = math::algebra::Vector3T<double, double>;
    using Ray = math::intersection::RayT<double, double>;
    using NodePtr = std::shared_ptr<BilboardGuiBvhNode>;

    BilboardGuiBvhNode(view::IRenderView const* view, std::shared_ptr<bound::IBoundingVolume> const& bound);

    // The first chunk index of each group; call before build.
    void setRootStartIndex(std::vector<int> const& indices) { _rootStartIndices = indices; }
    // Rebuilds the tree of the root. Every chunk of a group is placed under
    // the innermost nodes of that group that contain it; a chunk outside its
    // window becomes a node of its own beside the windows. Throws
    // std::logic_error "chunk is not exist." for a group whose first chunk
    // lies outside the root's area and std::out_of_range for a chunk index
    // past the mesh's chunks.
    void build() override;
    // The nearest hit over all groups, its distance made comparable across
    // GUIs: squared pixels over the viewport diagonal, minus the shape's
    // z-order. Throws std::out_of_range for a group without its renderable.
    bool intersectRay(pick::Collision* collision, Ray const& ray) override;

    std::vector<NodePtr> const& getChildren() const { return _children; }
    std::shared_ptr<chunk::IChunk> const& getChunk() const { return _chunk; }
    std::int32_t getChunkIndex() const { return _chunkIndex; }
    std::int32_t getGroupIndex() const { return _groupIndex; }

protected:
    // The first hit in child order, or this node's own component.
    virtual bool _doIntersectRay(pick::Collision* collision, Vector3 const& point, Ray const& ray);
    // Adds the innermost hit components below this node.
    virtual bool _doIntersectAll(std::vector<pick::Collision>* hits, Vector3 const& point, Ray const& ray);
    // The tap relative to the GUI's anchor on the screen.
    virtual Vector3 _getRayPosition(Ray const& ray);

    // Not owned.
    view::IRenderView const* _view;

private:
    void _clear();
    NodePtr _makeChild(std::shared_ptr<chunk::IChunk> const& chunk, std::int32_t chunkIndex,
                       std::int32_t groupIndex) const;
    // Places a chunk this node contains under its innermost containing nodes.
    void _place(std::shared_ptr<chunk::IChunk> const& chunk, std::int32_t chunkIndex);
    // The tap in the component's local space when the node's chunk is drawn
    // by its group's renderable and holds the tap; false otherwise.
    bool _localHit(Vector3 const& point, Vector3* local) const;

    static bool _isContainChunk(bound::IBoundingVolume const& bound, chunk::IChunk const& chunk);
    static math::algebra::Matrix4T<double, double> _getRenderableTransform(
        graphics::renderable::IRenderable const& renderable);

    std::int32_t _chunkCount = 0;
    std::vector<int> _rootStartIndices;
    std::shared_ptr<chunk::IChunk> _chunk;
    std::vector<NodePtr> _children;
    std::int32_t _chunkIndex = 0;
    std::int32_t _groupIndex = 0;
    // Scratch of intersectRay.
    std::vector<pick::Collision> _hits;
};

}  // namespace varmo::physics::bvh
