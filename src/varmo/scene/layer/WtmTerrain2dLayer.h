#pragma once

#include <vector>

#include "varmo/math/algebra/Vector3T.h"
#include "varmo/scene/layer/ILayer.h"
#include "varmo/scene/layer/Layer.h"

namespace varmo::scene::layer {

// Flat ground tiles: each tile's shape is built at unit size, and the layer
// moves it to its tile's centre and scales it to the tile's edge length.
class WtmTerrain2dLayer : public Layer<ILayer> {
public:
    using Vector3 = math::algebra::Vector3T<double, double>;

    WtmTerrain2dLayer() { setCheckFrustum(false); }

    // Rebuilds the edge length of a tile for the levels 0 to 23 from the
    // terrain's root size.
    void registTerrain(TerrainPtr const& terrain) override;
    // An occupied key keeps its shape, but the given one is placed all the
    // same. Levels past the table are sized root size x 2^-level; without a
    // terrain the shape is only stored.
    void addShape(terrain::TileKey const& key, ShapePtr const& shape) override;

    std::vector<double> const& getLevelSizes() const { return _levelSizes; }

private:
    double _levelSize(int level) const;

    std::vector<double> _levelSizes;
    Vector3 _tilePosition{0.0, 0.0, 0.0};
    Vector3 _tileScale{1.0, 1.0, 1.0};
};

}  // namespace varmo::scene::layer
