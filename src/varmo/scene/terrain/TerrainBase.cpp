#include "varmo/scene/terrain/TerrainBase.h"

#include "varmo/physics/bound/IBoundingVolume.h"
#include "varmo/physics/factory/BoundFactory.h"
#include "varmo/scene/factory/LayerFactory.h"
#include "varmo/scene/layer/ILayer.h"
#include "varmo/scene/traverser/ITileTraverser.h"

namespace varmo::scene::terrain {

TerrainBase::TerrainBase()
    : _area(physics::factory::BoundFactory::CreateBoundingVolume(physics::bound::BoundType{0})),
      _terrainLayer(factory::LayerFactory::CreateDummyLayer("terrain")) {}

void TerrainBase::setOption(TerrainOption const& option) {
    _option = option;
    _option.detailFactor = _option.visibleTileResolution / _option.unvisibleTileResolution;
}

double TerrainBase::getMaxHeight() const {
    return _traverser ? static_cast<double>(_traverser->getMaxHeight()) : 0.0;
}

}  // namespace varmo::scene::terrain
