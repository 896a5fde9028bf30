#include "varmo/scene/terrain/TileNodeBase.h"

#include <algorithm>

#include "varmo/physics/bound/IBoundingVolume.h"

namespace varmo::scene::terrain {

std::string TileNodeBase::toString() const {
    return "l" + std::to_string(_level) + "r" + std::to_string(_row) + "c" + std::to_string(_column);
}

void TileNodeBase::initialize(Vector3 const& position, Vector3 const& size, int level, int row, int column,
                              int quadrant) {
    _position = position;
    _scale = size;
    _level = level;
    _row = row;
    _column = column;
    _key = TileKey{level, row, column};
    _quadrant = quadrant;
    Vector3 const half = size * 0.5;
    Vector3 const min = position - half;
    Vector3 const max = position + half;
    _bound->fromExtremes(min, max);
    _tileBound = TileBound{max.x, min.x, min.y, max.y};
    _leaf = true;
    _inFrustum = false;
}

bool TileNodeBase::isFamily(TileBound const& other) const {
    // Each tile's edges are its centre plus or minus half its size, so two
    // neighbours may share an edge a rounding error apart: an overlap counts
    // only beyond a millionth of the smaller tile.
    double const side = std::min({_tileBound.maxX - _tileBound.minX, _tileBound.maxY - _tileBound.minY,
                                  other.maxX - other.minX, other.maxY - other.minY});
    double const slack = std::max(side, 0.0) * 1e-6;
    return std::min(_tileBound.maxX, other.maxX) - std::max(_tileBound.minX, other.minX) > slack &&
           std::min(_tileBound.maxY, other.maxY) - std::max(_tileBound.minY, other.minY) > slack;
}

bool DefaultTileNode::isInNode(Vector3 const& point) const {
    return _bound->containPoint(point);
}

}  // namespace varmo::scene::terrain
