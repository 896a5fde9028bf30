#pragma once

#include <cstdint>
#include <string>

#include "varmo/math/algebra/Vector3T.h"

namespace varmo::scene::terrain {

// A terrain's settings as the view builder reads them from the terrain
// description. The tile systems read the terrain's own copy live.
struct TerrainOption {
    math::algebra::Vector3T<double, double> origin;
    math::algebra::Vector3T<double, double> minCoord;
    math::algebra::Vector3T<double, double> maxCoord;
    std::int32_t cameraMinLevel = 0;
    std::int32_t cameraMaxLevel = 0;
    std::int32_t minLevel = 0;
    std::int32_t maxLevel = 0;
    std::int32_t baseLevel = 0;
    double rootSize = 0;
    double rootScale = 0;
    // Pixels, already multiplied by the device's display scale.
    double unvisibleTileResolution = 512;
    double visibleTileResolution = 512;
    // Visible over unvisible resolution; derived by the terrain's setOption.
    double detailFactor = 1.0;
    std::string tileSystem;
    std::string type;
};

}  // namespace varmo::scene::terrain
