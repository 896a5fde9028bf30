#pragma once

#include <memory>
#include <vector>

namespace varmo::scene::node::shape {
class IShape;
}
namespace varmo::scene::traverser {
class IShapeCollector;
}

namespace varmo::scene::layer {

// Collects an ordered layer's shapes in its place, in the layer's draw order,
// for a layer whose owner draws some of them from buffers of its own: it
// must hand the collector what the shapes would draw, in that order. Render
// thread.
class IOrderedExtractor {
public:
    using ShapeList = std::vector<std::shared_ptr<node::shape::IShape>>;

    virtual ~IOrderedExtractor() = default;
    virtual void extract(ShapeList const& shapes, traverser::IShapeCollector& collector) = 0;
};

}  // namespace varmo::scene::layer
