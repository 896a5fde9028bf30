#pragma once

#include <cstddef>
#include <vector>

#include "varmo/scene/traverser/ShapeCollector.h"

namespace varmo::scene::traverser {

// The collector of the panorama tile layer: it collects like any collector
// and can then put the tiles in ascending z-order. The renderables are drawn,
// not the shapes, so the sort moves each shape's renderables with it: those
// collected between one addShapes and the next belong to the later shape,
// which is how a shape's extraction fills the collector.
class PanoramaTileShapeCollector : public ShapeCollector {
public:
    PanoramaTileShapeCollector() : ShapeCollector(0) {}

    void addShapes(std::shared_ptr<node::shape::IShape> const& shape) override;
    void reset() override;
    // Ascending getZOrder(); shapes of one z-order keep their order.
    // Renderables collected after the last shape stay at the end.
    void sort();

private:
    // The renderable count when each shape was added.
    std::vector<std::size_t> _renderableEnds;
    // Scratch lists kept between frames, so a sort stops allocating.
    std::vector<std::size_t> _order;
    ShapeList _sortedShapes;
    RenderableList _sortedRenderables;
    std::vector<std::size_t> _sortedEnds;
};

}  // namespace varmo::scene::traverser
