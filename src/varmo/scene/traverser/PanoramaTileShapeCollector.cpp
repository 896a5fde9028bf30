#include "varmo/scene/traverser/PanoramaTileShapeCollector.h"

#include <algorithm>

#include "varmo/scene/node/shape/IShape.h"

namespace varmo::scene::traverser {

void PanoramaTileShapeCollector::addShapes(std::shared_ptr<node::shape::IShape> const& shape) {
    ShapeCollector::addShapes(shape);
    _renderableEnds.push_back(_renderables.size());
}

void PanoramaTileShapeCollector::reset() {
    ShapeCollector::reset();
    _renderableEnds.clear();
}

void PanoramaTileShapeCollector::sort() {
    std::size_t const count = _shapes.size();
    if (count < 2) {
        return;
    }
    // The z-orders are read once, not in every comparison.
    _order.clear();
    bool sorted = true;
    for (std::size_t index = 0; index < count; ++index) {
        // A shape without an object sorts first; the policies never collect one.
        int const zOrder = _shapes[index] ? _shapes[index]->getZOrder() : 0;
        sorted = sorted && (index == 0 || _order.back().first <= zOrder);
        _order.emplace_back(zOrder, index);
    }
    if (sorted) {
        return;
    }
    std::stable_sort(_order.begin(), _order.end(),
                     [](auto const& a, auto const& b) { return a.first < b.first; });

    // Moved, not copied: the old lists are dropped right after.
    _sortedShapes.clear();
    _sortedRenderables.clear();
    _sortedEnds.clear();
    for (auto const& [zOrder, index] : _order) {
        std::size_t const begin = index == 0 ? 0 : _renderableEnds[index - 1];
        std::size_t const end = _renderableEnds[index];
        _sortedShapes.push_back(std::move(_shapes[index]));
        for (std::size_t r = begin; r < end; ++r) {
            _sortedRenderables.push_back(std::move(_renderables[r]));
        }
        _sortedEnds.push_back(_sortedRenderables.size());
    }
    for (std::size_t r = _renderableEnds.back(); r < _renderables.size(); ++r) {
        _sortedRenderables.push_back(std::move(_renderables[r]));
    }
    _shapes.swap(_sortedShapes);
    _renderables.swap(_sortedRenderables);
    _renderableEnds.swap(_sortedEnds);
    // The scratch lists keep their storage, not the frame's objects.
    _sortedShapes.clear();
    _sortedRenderables.clear();
}

}  // namespace varmo::scene::traverser
