/*
 * Places label chunks in a screen-space tree and finds them again by touch. build cuts the view's
 * rectangle into leaves; registChunk sends a chunk down to the leaves it meets and either lists it
 * there or, on a collision, undoes what it listed on the way; intersectRay walks the same tree for
 * a touch. The lists sit in _table by layer name, and _layers adds an index over them that is
 * filled only when a competing chunk asks. build has to come before the first registration, since
 * a new node has neither children nor a grid.
 */
#include "varmo/physics/bvh/LabelBVHNode.h"

#include "varmo/graphics/device/GraphicsDeviceInfo.h"
#include "varmo/graphics/device/IGraphicsDevice.h"
#include "varmo/graphics/view/IViewport.h"
#include "varmo/physics/bound/AxisAlignedBoundingBox.h"
#include "varmo/physics/chunk/ILabelChunk.h"
#include "varmo/physics/label/ILabel.h"
#include "varmo/physics/label/policy/ILabelPolicy.h"
#include "varmo/physics/pick/Collision.h"
#include "varmo/view/IRenderView.h"

namespace varmo::physics::bvh {

namespace {

// Node box against the pick rectangle, both edges strict.
bool overlapsPick(bound::IBoundingVolume const& box, math::intersection::RayT<double, double> const& ray) {
    // Boxes that only touch do not meet: a node ending at x 512 is left out by a pick rectangle
    // starting at 512. Depth plays no part.
    auto const& min = box.getMin();
    auto const& max = box.getMax();
    return max.x > ray.pickLower.x && ray.pickUpper.x > min.x && max.y > ray.pickLower.y &&
           ray.pickUpper.y > min.y;
}

}  // namespace

LabelBVHNode::LabelBVHNode(view::IRenderView const* view, std::vector<std::string> const* layerOrder)
    : BoundingVolumeHierachyBase(std::make_shared<bound::AxisAlignedBoundingBox>()),
      _renderView(view),
      _layerOrder(layerOrder) {
    _leaf = false;
    _min = _bound->getMin();
    _max = _bound->getMax();
    _computeCellSize();
}

// The smallest cell grows with the screen's density: a ratio of 2 gives 1024 by 512. Without a
// view or a device the ratio is 1.
void LabelBVHNode::_computeCellSize() {
    float scale = 1.0f;
    if (_renderView != nullptr) {
        if (auto const* device = _renderView->getGraphicsDevice()) {
            scale = device->getInfo().densityRatio;
        }
    }
    _cellSize = math::algebra::Vector2T<float, float>(_MinWidth * scale, _MinHeight * scale);
}

void LabelBVHNode::build() {
    _computeCellSize();
    auto const viewport = _renderView->getViewport().getLocalMarginedViewport(50);
    _build(base::toolkit::RectangleT<float>(static_cast<float>(viewport.x), static_cast<float>(viewport.y),
                                            static_cast<float>(viewport.width),
                                            static_cast<float>(viewport.height)));
}

// Halves the rectangle until neither half would be larger than a cell. With 512 by 256 cells, 1300
// by 900 is first cut into two rows of 1300 by 450, then each row into two of 650 by 450, whose
// halves of 325 and 225 are too small, so the tree ends with four leaves.
void LabelBVHNode::_build(base::toolkit::RectangleT<float> const& r) {
    _bound->reset();
    _leaf = false;
    _bound->fromExtremes(bound::IBoundingVolume::Vector3(r.x, r.y, -1.0),
                         bound::IBoundingVolume::Vector3(r.x + r.width, r.y + r.height, 1.0));
    _min = _bound->getMin();
    _max = _bound->getMax();
    float const hw = r.width * 0.5f;
    float const hh = r.height * 0.5f;
    bool splitX = hw > _cellSize.x;
    bool const splitY = hh > _cellSize.y;
    if (!splitX && !splitY) {
        _leaf = true;
        _gridLeft = r.x;
        _gridTop = r.y;
        // An empty side gets a factor of 0 instead of a division by zero, which sends any position
        // on that axis to the first cell.
        _columnsPerPixel = r.width > 0.0f ? static_cast<float>(_Columns) / r.width : 0.0f;
        _rowsPerPixel = r.height > 0.0f ? static_cast<float>(_Rows) / r.height : 0.0f;
        // Chunks still listed (kept for picking until the next reset) go to
        // the new cells when they are next asked for.
        for (auto& [name, layer] : _layers) {
            layer.forgetIndex();
        }
        return;
    }
    // When both cuts are possible, columns are chosen only for a rectangle more than twice as wide
    // as it is high. When just one is possible, that one is taken whatever the shape.
    if (splitX && splitY) {
        splitX = hw > _MinAspectRatio * hh;
    }
    base::toolkit::RectangleT<float> left;
    base::toolkit::RectangleT<float> right;
    if (splitX) {
        left = {r.x, r.y, hw, r.height};
        right = {r.x + hw, r.y, hw, r.height};
    } else {
        left = {r.x, r.y, r.width, hh};
        right = {r.x, r.y + hh, r.width, hh};
    }
    // Children are made once and used again by later builds, even if the node was a leaf in
    // between.
    if (!_left) {
        _left = std::make_shared<LabelBVHNode>(_renderView, _layerOrder);
        _right = std::make_shared<LabelBVHNode>(_renderView, _layerOrder);
        _left->setMesh(_mesh);
        _right->setMesh(_mesh);
    }
    // The root's cell size replaces the one the child's constructor worked out, so the whole tree
    // is cut by one measure.
    _left->_cellSize = _cellSize;
    _right->_cellSize = _cellSize;
    _left->_build(left);
    _right->_build(right);
}

// The reach is taken once here and handed to all the leaves. False covers two outcomes, a
// collision and a chunk that meets no leaf.
bool LabelBVHNode::registChunk(std::shared_ptr<chunk::ILabelChunk> const& chunk,
                               std::vector<std::string> const& competing, std::string const& layer) {
    // Only a chunk that competes asks its reach.
    Box const reach = competing.empty() ? Box() : chunk->getReach();
    return _doRegistChunk(chunk, reach, competing, layer) == Registered;
}

LabelBVHNode::Layer& LabelBVHNode::_layer(std::string const& name) {
    if (_lastLayer != nullptr && *_lastLayerName == name) {
        return *_lastLayer;
    }
    auto found = _layers.find(name);
    if (found == _layers.end()) {
        found = _layers.emplace(name, Layer{}).first;
        // An unordered_map keeps its elements in place as it grows, so this pointer into _table
        // outlives the adding of other layers.
        found->second.chunks = &_table[name];
    }
    _lastLayerName = &found->first;
    _lastLayer = &found->second;
    return found->second;
}

namespace {

// The cells from lo to hi along one axis of a leaf, held to the leaf. A box
// with min above max (an empty box) still meets boxes that hold both its
// ends, so it is looked up from its lower end to its upper one.
std::pair<int, int> spanOf(float lo, float hi, float origin, float perPixel, int count) {
    // For a leaf 640 pixels wide from 0 with 16 columns, perPixel is 0.025: a box from 100 to 700
    // gives 2.5 and 17.5, so columns 2 to 15, and an end at -20 falls in column 0.
    auto const cell = [&](float at) {
        float const position = (at - origin) * perPixel;
        // Also sends a NaN to the first cell.
        if (!(position >= 0.0f)) {
            return 0;
        }
        // Compared as a float first, because casting a value too large for an int is undefined.
        return position >= static_cast<float>(count - 1) ? count - 1 : static_cast<int>(position);
    };
    int const first = cell(lo);
    int const last = cell(hi);
    return first <= last ? std::pair{first, last} : std::pair{last, first};
}

}  // namespace

LabelBVHNode::CellSpan LabelBVHNode::_cellsOf(Box const& reach) const {
    auto const [firstColumn, lastColumn] = spanOf(reach.min.x, reach.max.x, _gridLeft, _columnsPerPixel, _Columns);
    auto const [firstRow, lastRow] = spanOf(reach.min.y, reach.max.y, _gridTop, _rowsPerPixel, _Rows);
    return {firstColumn, lastColumn, firstRow, lastRow};
}

// Cells are stored row by row, so row 2, column 3 is cell 35. Indexes are added in rising order,
// which leaves the newest at the back of a cell, where removeLastRegisteredChunk looks for it.
void LabelBVHNode::Layer::add(std::uint32_t index, CellSpan const& span) {
    for (int row = span.firstRow; row <= span.lastRow; ++row) {
        for (int column = span.firstColumn; column <= span.lastColumn; ++column) {
            cells[static_cast<std::size_t>(row * _Columns + column)].push_back(index);
        }
    }
}

void LabelBVHNode::Layer::forgetIndex() {
    // With nothing indexed the reaches and cells are already empty, so the walk over 128 cells is
    // saved.
    if (indexed == 0) {
        return;
    }
    reaches.clear();
    for (auto& cell : cells) {
        cell.clear();
    }
    indexed = 0;
}

// A listed chunk's boxes stay as they were registered until the reset, so
// its reach taken now is the one it had then.
LabelBVHNode::Layer const& LabelBVHNode::_indexed(Layer& layer) const {
    // Only the chunks added since the last call are indexed: with five listed and three indexed,
    // numbers 3 and 4 are added. reaches[i] must stay the reach of chunk i.
    auto const count = static_cast<std::uint32_t>(layer.chunks->size());
    for (std::uint32_t i = layer.indexed; i < count; ++i) {
        layer.reaches.push_back((*layer.chunks)[i]->getReach());
        layer.add(i, _cellsOf(layer.reaches.back()));
    }
    layer.indexed = count;
    return layer;
}

// Goes from the cheap tests to the dear ones: shared cells, then the reaches, then the chunks' own
// compete. A chunk lying in several cells may be tested more than once, which does not change the
// answer.
bool LabelBVHNode::_collides(chunk::ILabelChunk const& chunk, Box const& reach,
                             std::vector<std::string> const& competing) {
    if (competing.empty()) {
        return false;
    }
    auto const* own = chunk.getLabel();
    CellSpan const span = _cellsOf(reach);
    for (auto const& name : competing) {
        Layer& listed = _layer(name);
        if (listed.chunks->empty()) {
            continue;
        }
        Layer const& placed = _indexed(listed);
        for (int row = span.firstRow; row <= span.lastRow; ++row) {
            for (int column = span.firstColumn; column <= span.lastColumn; ++column) {
                for (std::uint32_t const i : placed.cells[static_cast<std::size_t>(row * _Columns + column)]) {
                    if (!reach.intersect(placed.reaches[i])) {
                        continue;
                    }
                    auto const& other = *(*placed.chunks)[i];
                    // Chunks of one label do not block each other.
                    if (chunk.compete(other) && other.getLabel() != own) {
                        return true;
                    }
                }
            }
        }
    }
    return false;
}

LabelBVHNode::RegistResult LabelBVHNode::_doRegistChunk(std::shared_ptr<chunk::ILabelChunk> const& chunk,
                                                        Box const& reach, std::vector<std::string> const& competing,
                                                        std::string const& layer) {
    // Prunes the whole subtree when the chunk does not meet this node's box.
    if (!chunk->compete(_min, _max)) {
        return NotInNode;
    }
    if (!_leaf) {
        RegistResult const c = _left->_doRegistChunk(chunk, reach, competing, layer);
        if (c == Collided) {
            return Collided;
        }
        RegistResult const e = _right->_doRegistChunk(chunk, reach, competing, layer);
        if (e == Collided) {
            // A subtree that reports a collision has already undone its own entries, so only the
            // left side, finished before the right one failed, has to be taken back. A label
            // across both halves is thus listed on both or on neither.
            if (c == Registered) {
                _left->removeLastRegisteredChunk(chunk, layer);
            }
            return Collided;
        }
        return (c == Registered || e == Registered) ? Registered : NotInNode;
    }
    // Tested before the chunk is listed, so a refused chunk leaves nothing to undo in this leaf.
    if (_collides(*chunk, reach, competing)) {
        return Collided;
    }
    _layer(layer).chunks->push_back(chunk);
    return Registered;
}

void LabelBVHNode::removeLastRegisteredChunk(std::shared_ptr<chunk::ILabelChunk> const& chunk,
                                             std::string const& layer) {
    if (_leaf) {
        Layer& list = _layer(layer);
        // Leaves that did not list the chunk are told apart by their last entry. This works only
        // while no other chunk has been added to the layer after it.
        if (!list.chunks->empty() && list.chunks->back() == chunk) {
            auto const index = static_cast<std::uint32_t>(list.chunks->size() - 1);
            // The index may lag behind the list, and a chunk it has not reached yet has no cells
            // to clean. Otherwise the stored reach leads back to the same cells that add filled.
            if (index < list.indexed) {
                CellSpan const span = _cellsOf(list.reaches.back());
                for (int row = span.firstRow; row <= span.lastRow; ++row) {
                    for (int column = span.firstColumn; column <= span.lastColumn; ++column) {
                        auto& cell = list.cells[static_cast<std::size_t>(row * _Columns + column)];
                        if (!cell.empty() && cell.back() == index) {
                            cell.pop_back();
                        }
                    }
                }
                list.reaches.pop_back();
                list.indexed = index;
            }
            list.chunks->pop_back();
        }
        return;
    }
    if (_left) {
        _left->removeLastRegisteredChunk(chunk, layer);
        _right->removeLastRegisteredChunk(chunk, layer);
    }
}

void LabelBVHNode::reset() {
    if (_leaf) {
        for (auto& entry : _layers) {
            // List and index are emptied together, or indexed would count chunks that are gone.
            // The layers themselves stay, so the pointer to the last one remains valid.
            entry.second.chunks->clear();
            entry.second.forgetIndex();
        }
        return;
    }
    if (_left) {
        _left->reset();
        _right->reset();
    }
}

void LabelBVHNode::collectLabels(std::string const& layer,
                                 std::unordered_set<label::ILabel const*>* labels) const {
    // Every node, not only the leaves: a leaf that a new viewport split
    // still holds what was registered in it.
    auto const found = _table.find(layer);
    if (found != _table.end()) {
        for (auto const& chunk : found->second) {
            if (auto const* label = chunk->getLabel()) {
                // A chunk across several leaves is listed in each of them; the set keeps its label
                // once.
                labels->insert(label);
            }
        }
    }
    if (_left) {
        _left->collectLabels(layer, labels);
        _right->collectLabels(layer, labels);
    }
}

// Stops at the first label found and does not compare distances, so the collision's distance on
// entry has no effect. The collision is written only on a hit.
bool LabelBVHNode::intersectRay(pick::Collision* collision, math::intersection::RayT<double, double> const& ray) {
    if (!overlapsPick(*_bound, ray)) {
        return false;
    }
    if (!_leaf) {
        if (!_left) {
            return false;
        }
        // The left half is asked first, so the layer order decides within a leaf and not between
        // leaves.
        return _left->intersectRay(collision, ray) || _right->intersectRay(collision, ray);
    }
    if (_layerOrder == nullptr) {
        return false;
    }
    for (auto const& name : *_layerOrder) {
        auto const found = _table.find(name);
        if (found == _table.end()) {
            continue;
        }
        // Within a layer the chunk registered first wins.
        for (auto const& chunk : found->second) {
            auto const* label = chunk->getLabel();
            if (label == nullptr || !label->getClickable() || !chunk->pick(ray)) {
                continue;
            }
            collision->chunk = chunk;
            collision->pixelOffset = label->getPixelOffset();
            collision->position = label->getPosition3d();
            collision->distance = ray.origin.distance(collision->position);
            auto const& data = label->getData();
            collision->id = data.id;
            collision->type = data.type;
            auto const* policy = label->getPolicy();
            // A label without a policy is grouped under the name of the layer it was found in.
            collision->groupId = policy != nullptr ? policy->getPolicyData().name : name;
            return true;
        }
    }
    return false;
}

}  // namespace varmo::physics::bvh
