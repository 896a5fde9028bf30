/*
 * Records where each shape's run of renderables ends while a frame is collected, then sorts the
 * shapes by z-order and moves the runs along with them. addShapes keeps one end per shape, so sort
 * can cut the flat renderable list into runs without asking the shapes. The sort builds the new
 * order in scratch lists and swaps them in.
 */
#include "varmo/scene/traverser/PanoramaTileShapeCollector.h"

#include <algorithm>
#include <numeric>

#include "varmo/scene/node/shape/IShape.h"

namespace varmo::scene::traverser {

void PanoramaTileShapeCollector::addShapes(std::shared_ptr<node::shape::IShape> const& shape) {
    ShapeCollector::addShapes(shape);
    _renderableEnds.push_back(_renderables.size());
}

void PanoramaTileShapeCollector::reset() {
    ShapeCollector::reset();
    // Ends left from an earlier frame would pair the next frame's shapes with the wrong runs.
    _renderableEnds.clear();
}

void PanoramaTileShapeCollector::sort() {
    std::size_t const count = _shapes.size();
    // Besides having nothing to reorder, an empty list must stop here because back() below needs
    // at least one end.
    if (count < 2) {
        return;
    }
    _order.resize(count);
    std::iota(_order.begin(), _order.end(), std::size_t{0});
    // A shape without an object sorts first; the policies never collect one.
    auto zOrderOf = [this](std::size_t index) { return _shapes[index] ? _shapes[index]->getZOrder() : 0; };
    std::stable_sort(_order.begin(), _order.end(),
                     [&zOrderOf](std::size_t a, std::size_t b) { return zOrderOf(a) < zOrderOf(b); });

    _sortedShapes.clear();
    _sortedRenderables.clear();
    _sortedEnds.clear();
    for (std::size_t const index : _order) {
        // A run starts where the previous shape in collection order ended. With ends {2, 3} and
        // z-orders {5, 1}, the result is renderables 2, 0, 1 and new ends {1, 3}.
        std::size_t const begin = index == 0 ? 0 : _renderableEnds[index - 1];
        std::size_t const end = _renderableEnds[index];
        _sortedShapes.push_back(_shapes[index]);
        _sortedRenderables.insert(_sortedRenderables.end(), _renderables.begin() + static_cast<std::ptrdiff_t>(begin),
                                  _renderables.begin() + static_cast<std::ptrdiff_t>(end));
        _sortedEnds.push_back(_sortedRenderables.size());
    }
    std::size_t const owned = _renderableEnds.back();
    _sortedRenderables.insert(_sortedRenderables.end(), _renderables.begin() + static_cast<std::ptrdiff_t>(owned),
                              _renderables.end());
    _shapes.swap(_sortedShapes);
    _renderables.swap(_sortedRenderables);
    _renderableEnds.swap(_sortedEnds);
    // The scratch lists keep their storage, not the frame's objects.
    _sortedShapes.clear();
    _sortedRenderables.clear();
}

}  // namespace varmo::scene::traverser
