/*
 * Builds the panorama's terrain from a bounding volume, the sphere radius and the view. The radius
 * constant sets both the corners handed to the volume and the size given to the terrain, so the
 * two follow one value.
 */
#include "varmo/scene/factory/PanoramaTerrainFactory.h"

#include "varmo/physics/bound/IBoundingVolume.h"
#include "varmo/physics/factory/BoundFactory.h"
#include "varmo/scene/panorama/PanoramaSphere.h"
#include "varmo/scene/terrain/PanoramaSphereTerrain.h"

namespace varmo::scene::factory {

std::shared_ptr<terrain::ITerrain> PanoramaTerrainFactory::CreatePanoramaSphereTerrain(
    view::IRenderView const& view) {
    using Vector3 = physics::bound::IBoundingVolume::Vector3;
    // The sphere kind of bound: the unbounded volume, which keeps no extremes.
    auto area = physics::factory::BoundFactory::CreateBoundingVolume(physics::bound::BoundType{4});
    // Normalizing first puts both corners at distance SPHERE_RADIUS from the origin: for a radius
    // of 100 each coordinate would be about 57.7 in size, not 100.
    area->fromExtremes(Vector3(-1.0, -1.0, -1.0).normalizedCopy() * panorama::SPHERE_RADIUS,
                       Vector3(1.0, 1.0, 1.0).normalizedCopy() * panorama::SPHERE_RADIUS);
    // The cast drops any fraction of the radius, while the corners above use it uncut.
    return std::make_shared<terrain::PanoramaSphereTerrain>(static_cast<int>(panorama::SPHERE_RADIUS), area,
                                                            view);
}

}  // namespace varmo::scene::factory
