#include "varmo/scene/terrain/TileNodeBase.h"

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
    return _tileBound.maxX > other.minX && other.maxX > _tileBound.minX && _tileBound.maxY > other.minY &&
           other.maxY > _tileBound.minY;
}

bool DefaultTileNode::isInNode(Vector3 const& point) const {
    return _bound->containPoint(point);
}

}  // namespace varmo::scene::terrain
