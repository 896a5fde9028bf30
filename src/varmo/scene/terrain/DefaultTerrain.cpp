/*
 * Gives the terrain its traverser and a tile system that points back to it, so the terrain must
 * outlive that system.
 */
#include "varmo/scene/terrain/DefaultTerrain.h"

#include "varmo/scene/terrain/DefaultTileSystem.h"
#include "varmo/scene/traverser/TileTraverser.h"

namespace varmo::scene::terrain {

void DefaultTerrain::initialize() {
    _traverser = std::make_shared<traverser::TileTraverser>();
    _tileSystem = std::make_shared<DefaultTileSystem>(this);
    _tileSystem->initialize();
}

}  // namespace varmo::scene::terrain
