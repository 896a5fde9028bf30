/*
 * Builds flat map terrains in two steps: the two corners become a bounding volume, and that volume
 * goes to the terrain's constructor together with the view. Both public methods share the first
 * step and differ only in the terrain class.
 */
#include "varmo/scene/factory/MapTerrainFactory.h"

#include "varmo/physics/bound/IBoundingVolume.h"
#include "varmo/physics/factory/BoundFactory.h"
#include "varmo/scene/terrain/FlatTerrain.h"

namespace varmo::scene::factory {

namespace {

std::shared_ptr<physics::bound::IBoundingVolume> boxArea(MapTerrainFactory::Vector3 const& min,
                                                         MapTerrainFactory::Vector3 const& max) {
    // The braces build the bound type from its number; this one has to select a volume that keeps
    // the corners it is given.
    auto area = physics::factory::BoundFactory::CreateBoundingVolume(physics::bound::BoundType{2});
    // Filled before the terrain is constructed, so its constructor already sees the final area.
    area->fromExtremes(min, max);
    return area;
}

}  // namespace

std::shared_ptr<terrain::ITerrain> MapTerrainFactory::CreateFlatTerrain(view::IRenderView const& view,
                                                                        Vector3 const& min, Vector3 const& max) {
    return std::make_shared<terrain::FlatTerrain>(boxArea(min, max), view);
}

std::shared_ptr<terrain::ITerrain> MapTerrainFactory::CreateFlat3dTerrain(view::IRenderView const& view,
                                                                          Vector3 const& min, Vector3 const& max) {
    return std::make_shared<terrain::FlatTerrain3d>(boxArea(min, max), view);
}

}  // namespace varmo::scene::factory
