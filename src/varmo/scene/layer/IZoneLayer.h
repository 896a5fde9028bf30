#pragma once

#include <memory>

#include "varmo/math/algebra/Vector2T.h"

namespace varmo::scene::layer {

class IZoneDetail;

// A tile-geometry layer that tracks the zones of its loaded tiles and shows
// the detailed map of the zone in view.
class IZoneLayer {
public:
    virtual ~IZoneLayer() = default;

    virtual void setZoneScale(int level, math::algebra::Vector2T<double, double> const& scale) = 0;
    virtual void setDetailZoneMinLevel(int level) = 0;
    virtual void addZoneDetailLayer(std::shared_ptr<IZoneDetail> const& detailLayer) = 0;
};

}  // namespace varmo::scene::layer
