#pragma once

#include <map>
#include <memory>
#include <string>
#include <unordered_map>

#include "varmo/scene/label/ILabelLayer.h"
#include "varmo/scene/layer/Layer.h"

namespace varmo::scene::label {
class ILabelManager;
class ILabelsContainer;
}  // namespace varmo::scene::label
namespace varmo::view {
class IRenderView;
}

namespace varmo::scene::layer {

// Tile content that is labels only. It draws nothing: each frame the label
// manager asks it for the labels of the tiles its policy selects, and a tile
// that leaves hands its labels over as leaving labels.
class LabelLayer : public Layer<ILayer>, public scene::label::ILabelLayer {
public:
    using PolicyTable = std::map<std::string, std::shared_ptr<physics::label::policy::ILabelPolicy>>;

    // The view's label manager is fetched once, here.
    explicit LabelLayer(view::IRenderView* view);

    // An older shape of the tile leaves first. A shape that is no labels
    // container is kept without container entries.
    void addShape(terrain::TileKey const& key, ShapePtr const& shape) override;
    // The labels of a tile up to one level finer than the current level
    // leave with their transitions; those of finer tiles vanish at once.
    void removeShape(terrain::TileKey const& key) override;
    using Layer<ILayer>::extractVisibleShape;
    // Contributes no shapes to the frame.
    void extractVisibleShape(traverser::ShapeCollectorTable* collectors) override;
    // Disables, forgets the containers by shape, then releases as a layer.
    void release() override;

    // What reaches the label engine is decided by the policy alone; a
    // released layer hands over nothing.
    void extractVisibleLables(PolicyTable* policyTable) override;
    void updateTerrainHeight(terrain::TileKey const& key) override;

    std::shared_ptr<scene::label::ILabelManager> const& getLabelManager() const { return _labelManager; }

private:
    std::shared_ptr<scene::label::ILabelManager> _labelManager;
    view::IRenderView* _renderView;
    std::unordered_map<node::shape::IShape const*, scene::label::ILabelsContainer*> _containersByShape;
    std::map<terrain::TileKey, scene::label::ILabelsContainer*> _containersByTile;
};

}  // namespace varmo::scene::layer
