#include "varmo/scene/terrain/TerrainBase.h"

#include "varmo/scene/traverser/ITileTraverser.h"

namespace varmo::scene::terrain {

void TerrainBase::setOption(TerrainOption const& option) {
    _option = option;
    _option.detailFactor = _option.visibleTileResolution / _option.unvisibleTileResolution;
}

double TerrainBase::getMaxHeight() const {
    return _traverser ? static_cast<double>(_traverser->getMaxHeight()) : 0.0;
}

}  // namespace varmo::scene::terrain
