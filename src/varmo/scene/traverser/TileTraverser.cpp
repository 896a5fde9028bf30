#include "varmo/scene/traverser/TileTraverser.h"

#include <stdexcept>

#include "varmo/scene/terrain/ITileNode.h"

namespace varmo::scene::traverser {

TileTraverser::TileTraverser() {
    _visibleNodes.max_load_factor(1.0f);
    _leafNodes.max_load_factor(1.0f);
}

bool TileTraverser::enterNode(NodePtr const&) {
    throw std::logic_error("not implemented");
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

}  // namespace varmo::scene::traverser
