/*
 * Forwards the label calls of a container shape to LabelsRelay, passing the labels it holds. Null
 * labels are allowed, since the relay does nothing for them. Groups are checked whenever labels
 * are set, but only to log misfits.
 */
#include "varmo/scene/node/shape/LabelsContainerShape.h"

#include "varmo/scene/label/Labels.h"
#include "varmo/scene/node/shape/LabelsRelay.h"

namespace varmo::scene::node::shape {

LabelsContainerShape::LabelsContainerShape(std::shared_ptr<scene::label::Labels> labels)
    : _labels(std::move(labels)) {
    // Reads the member, because the parameter has already been moved from.
    LabelsRelay::CheckGroups(_labels.get());
}

void LabelsContainerShape::setLabels(std::shared_ptr<scene::label::Labels> const& labels) {
    _labels = labels;
    LabelsRelay::CheckGroups(_labels.get());
}

void LabelsContainerShape::extractVisibleLables(LabelsRelay::PolicyTable* policies) {
    LabelsRelay::ExtractVisible(_labels.get(), policies);
}

void LabelsContainerShape::extractExitLables(LabelsRelay::PolicyTable* policies) {
    LabelsRelay::ExtractExit(_labels.get(), policies);
}

void LabelsContainerShape::updateTerrainHeight(terrain::TileKey const& key) {
    LabelsRelay::UpdateTerrainHeight(_labels.get(), key);
}

}  // namespace varmo::scene::node::shape
