#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "varmo/base/toolkit/RectangleT.h"
#include "varmo/math/algebra/Vector2T.h"
#include "varmo/math/algebra/Vector3T.h"
#include "varmo/math/primitive/AxisAlignedBox2T.h"
#include "varmo/physics/bvh/BoundingVolumeHierachyBase.h"

namespace varmo::view {
class IRenderView;
}
namespace varmo::physics::chunk {
class ILabelChunk;
}
namespace varmo::physics::label {
class ILabel;
}

namespace varmo::physics::bvh {

// A two-way tree over the screen (viewport plus 50 pixels on every side) in
// which label placement registers the chunks of accepted labels per policy
// name, so that a new label is compared only with those in the cells it
// meets, and a touch finds the label under the finger. Nodes are kept across
// builds and frames; reset only empties the leaves' lists.
class LabelBVHNode : public BoundingVolumeHierachyBase {
public:
    using ChunkList = std::vector<std::shared_ptr<chunk::ILabelChunk>>;
    using Table = std::unordered_map<std::string, ChunkList>;

    static constexpr float _MinWidth = 512.0f;
    static constexpr float _MinHeight = 256.0f;
    static constexpr float _MinAspectRatio = 2.0f;

    // layerOrder, owned by the creator, is shared by every node and gives the
    // order in which picking looks at the layers.
    LabelBVHNode(view::IRenderView const* view, std::vector<std::string> const* layerOrder);
    LabelBVHNode(LabelBVHNode const&) = delete;
    LabelBVHNode& operator=(LabelBVHNode const&) = delete;

    void build() override;
    bool intersectRay(pick::Collision* collision, math::intersection::RayT<double, double> const& ray) override;

    // True when the chunk collides with no chunk of another label registered
    // under the competing layers; it is then registered under `layer` in every
    // leaf it meets. A leaf keeps the chunk's reach as it is now, so its boxes
    // must stay as they are while it is registered (until reset).
    bool registChunk(std::shared_ptr<chunk::ILabelChunk> const& chunk, std::vector<std::string> const& competing,
                     std::string const& layer);
    // Takes the chunk off the end of the layer's list in every leaf below.
    void removeLastRegisteredChunk(std::shared_ptr<chunk::ILabelChunk> const& chunk, std::string const& layer);
    // Empties every leaf's lists; the tree and the layer names stay.
    void reset();
    // Adds the labels whose chunks are registered under `layer` in this node
    // or below and which still exist: a destroyed label's chunks no longer
    // lead back to it.
    void collectLabels(std::string const& layer, std::unordered_set<label::ILabel const*>* labels) const;

    std::shared_ptr<LabelBVHNode> const& getLeft() const { return _left; }
    std::shared_ptr<LabelBVHNode> const& getRight() const { return _right; }
    math::algebra::Vector2T<float, float> const& getCellSize() const { return _cellSize; }
    Table const& getTable() const { return _table; }

private:
    enum RegistResult { NotInNode = 0, Registered = 1, Collided = 2 };
    using Box = math::primitive::AxisAlignedBox2T<float, float>;

    // A leaf is cut into a grid of this many columns and rows for finding
    // the chunks a reach may meet.
    static constexpr int _Columns = 16;
    static constexpr int _Rows = 8;

    // The cells a reach crosses, first and last along each axis; a reach
    // past an edge of the leaf falls in the cells at that edge.
    struct CellSpan {
        int firstColumn;
        int lastColumn;
        int firstRow;
        int lastRow;
    };

    // A layer of a leaf: its list in the table and the index over it. Each
    // listed chunk's reach lets a newcomer pass over the chunks it cannot
    // touch without asking them, and each cell lists, in registration order,
    // the chunks whose reach (held to the leaf) crosses it, so a newcomer
    // looks only in the cells its own reach crosses. The index covers the
    // first `indexed` chunks and catches up only when a newcomer competes
    // with the layer: a layer no one competes with (kept for picking alone)
    // never pays for it.
    struct Layer {
        ChunkList* chunks = nullptr;
        std::vector<Box> reaches;
        std::array<std::vector<std::uint32_t>, _Columns * _Rows> cells;
        std::uint32_t indexed = 0;

        void add(std::uint32_t index, CellSpan const& span);
        void forgetIndex();
    };

    RegistResult _doRegistChunk(std::shared_ptr<chunk::ILabelChunk> const& chunk, Box const& reach,
                                std::vector<std::string> const& competing, std::string const& layer);
    // Whether a leaf holds a chunk of another label under the competing
    // layers that the chunk collides with.
    bool _collides(chunk::ILabelChunk const& chunk, Box const& reach, std::vector<std::string> const& competing);
    // The layer, made (with its table entry) on first use.
    Layer& _layer(std::string const& name);
    CellSpan _cellsOf(Box const& reach) const;
    // The layer with its index covering every chunk listed.
    Layer const& _indexed(Layer& layer) const;
    void _build(base::toolkit::RectangleT<float> const& rectangle);
    void _computeCellSize();

    view::IRenderView const* _renderView;
    std::shared_ptr<LabelBVHNode> _left;
    std::shared_ptr<LabelBVHNode> _right;
    math::algebra::Vector2T<float, float> _cellSize;
    // The node's box as the build left it: every registration asks whether
    // a chunk meets it, and a call through the bound for each corner was a
    // good part of a registration's cost.
    math::algebra::Vector3T<double, double> _min;
    math::algebra::Vector3T<double, double> _max;
    Table _table;
    std::unordered_map<std::string, Layer> _layers;
    // The layer asked for last and its name as the map holds it (layers are
    // never erased, so both stay valid): placement asks for one policy's
    // layer many times in a row, and a string compare is cheaper than a hash.
    Layer* _lastLayer = nullptr;
    std::string const* _lastLayerName = nullptr;
    // The leaf's corner and its cells per pixel along x and y.
    float _gridLeft = 0.0f;
    float _gridTop = 0.0f;
    float _columnsPerPixel = 0.0f;
    float _rowsPerPixel = 0.0f;
    std::vector<std::string> const* _layerOrder;
};

}  // namespace varmo::physics::bvh
