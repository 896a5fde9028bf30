/*
 * Draws an overlay by handing the collector one renderable for each content tile that is visible
 * to the traverser or still kept by the base policy, provided the terrain's own layer has an entry
 * under the same key.
 */
#include "varmo/scene/layer/policy/TerrainOverlayPolicy.h"

#include "varmo/graphics/renderable/IRenderable.h"
#include "varmo/scene/layer/ILayer.h"
#include "varmo/scene/mesh/IMesh.h"
#include "varmo/scene/node/shape/IShape.h"
#include "varmo/scene/terrain/ITerrain.h"
#include "varmo/scene/terrain/ITileSystem.h"
#include "varmo/scene/traverser/IShapeCollector.h"
#include "varmo/scene/traverser/ITileTraverser.h"

namespace varmo::scene::layer::policy {

void TerrainOverlayPolicy::extractVisibleShape(std::shared_ptr<traverser::IShapeCollector> const& collector) {
    auto const tiles = _tileSystem();
    // The drop test comes last because it dereferences the tile system, which the first test has
    // just found to be there; when it answers true, nothing is drawn.
    if (!tiles || !collector || _dropKeptBelowMinLevel(*tiles)) {
        return;
    }
    auto const& terrain = _layer->getTerrain();
    auto const& ground = terrain->getTerrainLayer();
    if (!ground) {
        return;
    }
    auto const& terrainTiles = ground->getContentTiles();
    auto const& table = terrain->getTraverser()->getVisibleNodeKeyTable();
    for (auto const& [key, shape] : _layer->getContentTiles()) {
        if (!shape || (table.count(key) == 0 && _keepingTiles.count(key) == 0) || terrainTiles.count(key) == 0) {
            continue;
        }
        auto const& meshes = shape->getMeshes();
        if (meshes.empty() || !meshes.front() || meshes.front()->getRenderables().empty()) {
            continue;
        }
        auto const& mesh = meshes.front();
        auto const& renderable = mesh->getRenderables().front();
        if (!renderable) {
            continue;
        }
        // The mesh goes in as a raw pointer that carries no ownership, so the tile's shape has to
        // keep it alive.
        renderable->setMesh(mesh.get());
        renderable->setIndexOffset(0);
        collector->addRenderable(renderable);
    }
}

}  // namespace varmo::scene::layer::policy
