/*
 * Keeps a table of tile edge lengths by level and uses it to place flat tiles. registTerrain fills
 * the table, halving the edge at each level, so a root of 1024 gives 128 at level 3. addShape
 * stores the shape, then takes the edge from _levelSize and the centre from the tile system and
 * writes both into the shape's transform.
 */
#include "varmo/scene/layer/WtmTerrain2dLayer.h"

#include <cmath>

#include "varmo/math/algebra/QuaternionT.h"
#include "varmo/scene/terrain/ITileSystem.h"

namespace varmo::scene::layer {

namespace {

constexpr int kSizedLevels = 24;

}  // namespace

void WtmTerrain2dLayer::registTerrain(TerrainPtr const& terrain) {
    _levelSizes.clear();
    Layer<ILayer>::registTerrain(terrain);
    if (!_terrain) {
        return;
    }
    double const rootSize = _terrain->getOption().rootSize;
    _levelSizes.reserve(kSizedLevels);
    for (int level = 0; level < kSizedLevels; ++level) {
        _levelSizes.push_back(std::ldexp(rootSize, -level));
    }
}

double WtmTerrain2dLayer::_levelSize(int level) const {
    if (level >= 0 && level < static_cast<int>(_levelSizes.size())) {
        return _levelSizes[static_cast<std::size_t>(level)];
    }
    // Needs a terrain: addShape has checked _terrain before it calls here.
    return std::ldexp(_terrain->getOption().rootSize, -level);
}

void WtmTerrain2dLayer::addShape(terrain::TileKey const& key, ShapePtr const& shape) {
    _contentTiles.emplace(key, shape);
    if (!shape || !_terrain) {
        return;
    }
    auto const tiles = _terrain->getTileSystem();
    if (!tiles) {
        return;
    }
    double const size = _levelSize(terrain::GetLevel(key));
    // Only x and y take the edge length; z keeps its initial 1.0.
    _tileScale.x = size;
    _tileScale.y = size;
    _tilePosition = tiles->getTileCenter(key);
    shape->setPosition(_tilePosition);
    shape->setScale(_tileScale);
    shape->setOrientation(math::algebra::QuaternionT<double, double>::Identity());
    shape->updateTransform();
}

}  // namespace varmo::scene::layer
