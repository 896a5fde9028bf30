#include "varmo/scene/layer/M6gLayer.h"

#include "varmo/physics/IPhysicsModel.h"
#include "varmo/physics/bound/IBoundingVolume.h"
#include "varmo/scene/mesh/IMesh.h"
#include "varmo/scene/terrain/ITileNode.h"
#include "varmo/scene/terrain/ITileSystem.h"

namespace varmo::scene::layer {

namespace {

// The top of the model in its own coordinates: the bound of the first
// mesh's physics model. Absent when the shape has no such bound.
bool ModelHeight(node::shape::IShape const& shape, double* height) {
    auto const& meshes = shape.getMeshes();
    if (meshes.empty() || !meshes.front() || !meshes.front()->getPhysicsModel()) {
        return false;
    }
    auto const bound = meshes.front()->getPhysicsModel()->getBound();
    if (!bound) {
        return false;
    }
    *height = bound->getMax().z;
    return true;
}

}  // namespace

void M6gLayer::addShape(terrain::TileKey const& key, ShapePtr const& shape) {
    removeShape(key);
    double height = 0.0;
    if (shape && _terrain && ModelHeight(*shape, &height)) {
        if (auto const tiles = _terrain->getTileSystem()) {
            if (auto const& node = tiles->findNode(key)) {
                node->updateHeight(height);
            }
        }
    }
    _contentTiles.emplace(key, shape);
    _contentAddedEvent.key = key;
    this->dispatch(_contentAddedEvent);
}

void M6gLayer::removeShape(terrain::TileKey const& key) {
    if (_contentTiles.erase(key) == 0) {
        return;
    }
    _contentRemovedEvent.key = key;
    this->dispatch(_contentRemovedEvent);
}

}  // namespace varmo::scene::layer
