#pragma once

#include <memory>
#include <vector>

#include "varmo/scene/layer/IOrderedExtractor.h"
#include "varmo/scene/layer/Layer.h"

namespace varmo::scene::layer {

// Shapes the application puts in directly, drawn by ascending z-order with
// ties in insertion order. It draws without its policy.
class OrderedLayer : public Layer<ILayer> {
public:
    OrderedLayer() { setVisible(true); }

    // A key holds at most one shape: the old one leaves the list first.
    void addShape(terrain::TileKey const& key, ShapePtr const& shape) override;
    // Keeps the others' order; no new sort.
    void removeShape(terrain::TileKey const& key) override;
    using Layer<ILayer>::extractVisibleShape;
    void extractVisibleShape(traverser::ShapeCollectorTable* collectors) override;
    // Flags, policy and events stay.
    void removeAllShapes();

    std::vector<ShapePtr> const& getShapes() const { return _shapes; }
    // Collects the visible shapes instead of the layer's own loop; null
    // gives the loop back.
    void setExtractor(std::shared_ptr<IOrderedExtractor> extractor) { _extractor = std::move(extractor); }

private:
    std::shared_ptr<IOrderedExtractor> _extractor;
    std::vector<ShapePtr> _shapes;
    bool _needsSort = false;
};

}  // namespace varmo::scene::layer
