#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "varmo/math/algebra/Vector2T.h"
#include "varmo/math/algebra/Vector3T.h"

namespace varmo::app::api::shape::style {
class IPolygonStyle;
}

namespace varmo::app::api::shape {

// One polygon of a local shape: offsets from the shape's position, in map
// metres. Rings are used as given: no closing point is added or removed.
struct PolygonPointsData {
    std::vector<math::algebra::Vector2T<float, float>> exteriorRing;
    std::vector<std::vector<math::algebra::Vector2T<float, float>>> holes;
    std::uint32_t styleIndex = 0;
};

// One polygon of a map shape: absolute map points.
struct MapPolygonPointsData {
    std::vector<math::algebra::Vector2T<double, double>> exteriorRing;
    std::vector<std::vector<math::algebra::Vector2T<double, double>>> holes;
    std::uint32_t styleIndex = 0;
};

// A local polygon shape.
struct PolygonData {
    std::string id;
    std::int32_t zOrder = 0;
    std::vector<PolygonPointsData> polygons;
    std::shared_ptr<style::IPolygonStyle> style;
    math::algebra::Vector3T<double, double> basePosition{0.0, 0.0, 0.0};
};

// A map polygon shape; its position comes from its points.
struct MapPolygonData {
    std::string id;
    std::int32_t zOrder = 0;
    std::vector<MapPolygonPointsData> polygons;
    std::shared_ptr<style::IPolygonStyle> style;
};

}  // namespace varmo::app::api::shape
