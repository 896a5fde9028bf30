#pragma once

#include <memory>

#include "varmo/scene/label/ILabelsContainer.h"
#include "varmo/scene/node/shape/DummyShape.h"

namespace varmo::scene::node::shape {

// An inert shape that carries one document's labels for the label engine.
// It holds no meshes, but while visible it counts as extracted, so layers
// keep it among their collected shapes.
class LabelsContainerShape : public DummyShape, public scene::label::ILabelsContainer {
public:
    LabelsContainerShape() = default;
    explicit LabelsContainerShape(std::shared_ptr<scene::label::Labels> labels);

    // The visible flag; the collector is not touched.
    bool extractScene(traverser::IShapeCollector*) override { return _visible; }

    std::shared_ptr<scene::label::Labels> const& getLabels() const override { return _labels; }
    void setLabels(std::shared_ptr<scene::label::Labels> const& labels);
    void extractVisibleLables(
        std::map<std::string, std::shared_ptr<physics::label::policy::ILabelPolicy>>* policies) override;
    void extractExitLables(
        std::map<std::string, std::shared_ptr<physics::label::policy::ILabelPolicy>>* policies) override;
    void updateTerrainHeight(terrain::TileKey const& key) override;

private:
    std::shared_ptr<scene::label::Labels> _labels;
};

}  // namespace varmo::scene::node::shape
