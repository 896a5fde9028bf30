/*
 * Gathers the nodes that one terrain update reports, as sets for membership tests and as a table
 * by tile key. The camera must be set before nodes are tested, and reset clears the previous
 * update's nodes.
 */
#include "varmo/scene/traverser/TileTraverser.h"

#include <algorithm>

#include "varmo/physics/bound/IBoundingVolume.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "varmo/scene/terrain/ITileNode.h"

namespace varmo::scene::traverser {

TileTraverser::TileTraverser() {
    _visibleNodes.max_load_factor(1.0f);
    _leafNodes.max_load_factor(1.0f);
}

bool TileTraverser::enterNode(NodePtr const& node) {
    return _camera && node->getBound()->isInFrustum(_camera->getFrustum());
}

void TileTraverser::addNode(NodePtr const& node) {
    _visibleNodes.insert(node);
    _visibleNodeKeyTable.emplace(node->getKey(), node);
}

void TileTraverser::reset() {
    _visibleNodes.clear();
    _visibleNodeKeyTable.clear();
    _leafNodes.clear();
}

void TileTraverser::setCreatedNodes(NodeList const& nodes) {
    if (&nodes != &_createdNodes) {
        _createdNodes = nodes;
    }
}

void Tile3dTraverser::addLeafNode(NodePtr const& node) {
    TileTraverser::addLeafNode(node);
    // The maximum starts at 0, so leaf tops of -5 and -2 leave it at 0, while -5 and 12 give 12.
    _maxHeight = std::max(_maxHeight, static_cast<float>(node->getBound()->getMax().z));
}

}  // namespace varmo::scene::traverser
