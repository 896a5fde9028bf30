#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "varmo/math/algebra/Vector2T.h"
#include "varmo/math/algebra/Vector3T.h"

namespace varmo::app::api::shape::style {
class IPolylineStyle;
}

namespace varmo::app::api::shape {

// One line of a local polyline: offsets from the polyline's position.
struct PolylinePointsData {
    std::vector<math::algebra::Vector2T<float, float>> line;
    std::uint32_t styleIndex = 0;
    // Bit 0 caps the start, bit 1 the end; 4 and above cap neither.
    std::uint16_t capEnds = 3;
};

// One line of a geographic polyline: absolute map points.
struct MapPolylinePointsData {
    std::vector<math::algebra::Vector2T<double, double>> line;
    std::uint32_t styleIndex = 0;
    std::uint16_t capEnds = 3;
};

// A local polyline.
struct PolylineData {
    std::string id;
    std::int32_t zOrder = 0;
    std::shared_ptr<style::IPolylineStyle> style;
    std::vector<PolylinePointsData> polylines;
    math::algebra::Vector3T<double, double> basePosition{0.0, 0.0, 0.0};
};

// A geographic polyline; its position comes from its points.
struct MapPolylineData {
    std::string id;
    std::int32_t zOrder = 0;
    std::vector<MapPolylinePointsData> polylines;
    std::shared_ptr<style::IPolylineStyle> style;
};

}  // namespace varmo::app::api::shape
