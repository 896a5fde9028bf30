#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "varmo/api/view/AnimationInterpolation.h"
#include "varmo/app/api/shape/PolygonData.h"
#include "varmo/app/api/shape/PolylineData.h"
#include "varmo/app/api/shape/animation/PerLevelCircleWaveData.h"
#include "varmo/app/api/shape/style/PolygonStyleData.h"
#include "varmo/app/api/shape/style/PolylineStyleData.h"
#include "varmo/math/algebra/Vector2T.h"

namespace varmo::sdk {
class MapPoint;
class MapPolygon;
class MapPolygonShapeOptions;
class MapPolyline;
class MapPolylineShapeOptions;
class Polygon;
class PolygonShapeOptions;
class PolygonStyle;
class Polyline;
class PolylineShapeOptions;
class PolylineStyle;
}  // namespace varmo::sdk

namespace varmo::bridge {

// The host's shape values as the records the engine's shape manager and
// layers take. Positions become EPSG:3857 metres (local points are degree
// offsets from the shape's base position, whose latitude sets the metres a
// degree of latitude spans, then narrowed to floats),
// colours packed RGBA, host integers their low 32 bits. Lists keep the
// host's order and points are copied as given (a ring is not closed, nothing
// is deduplicated). Null elements are left out, except a null style, which
// gives an empty look so that style indices stay aligned. Stateless; the
// records leave their style sets empty for the caller to fill.
class ShapeDataConverter {
public:
    using PolygonStyles = std::vector<std::shared_ptr<sdk::PolygonStyle>>;
    using PolylineStyles = std::vector<std::shared_ptr<sdk::PolylineStyle>>;

    ShapeDataConverter() = delete;

    static app::api::shape::style::PolygonStyleDatas getPolygonStyleDatas(sdk::PolygonStyle const& style);
    // One inner list per style, an empty one too, so the style indices of
    // the host's set name the same looks in the engine's.
    static app::api::shape::style::PolygonMultiStyleDatas getPolygonMultiStyleData(
        PolygonStyles const& styles, std::string const& styleSetID);

    // As getPolygonMultiStyleData, with the cap's low 32 bits for every
    // style; widths are taken unscaled and no dash is set.
    static app::api::shape::style::PolylineMultiStyleDatas getPolylineMultiStyleData(
        PolylineStyles const& styles, std::string const& styleSetID, std::int64_t capType);

    // Local points are degree offsets from a base position at `baseLatitude`.
    static std::vector<app::api::shape::PolygonPointsData> getPolygonPointsData(
        std::vector<std::shared_ptr<sdk::Polygon>> const& polygons, double baseLatitude);
    static std::vector<app::api::shape::MapPolygonPointsData> getMapPolygonPointsData(
        std::vector<std::shared_ptr<sdk::MapPolygon>> const& polygons);
    static std::vector<app::api::shape::PolylinePointsData> getPolylinePointsData(
        std::vector<std::shared_ptr<sdk::Polyline>> const& lines, double baseLatitude);
    static std::vector<app::api::shape::MapPolylinePointsData> getMapPolylinePointsData(
        std::vector<std::shared_ptr<sdk::MapPolyline>> const& lines);

    // WGS84 points as EPSG:3857 metres, in order; null points are left out.
    // The route bridge's segments are made of them too.
    static std::vector<math::algebra::Vector2T<double, double>> getMapVertices(
        std::vector<std::shared_ptr<sdk::MapPoint>> const& points);

    // The id is `shapeID`, never the options' own.
    static app::api::shape::PolygonData getPolygonData(sdk::PolygonShapeOptions const& options,
                                                       std::string const& shapeID);
    static app::api::shape::MapPolygonData getMapPolygonData(sdk::MapPolygonShapeOptions const& options,
                                                             std::string const& shapeID);
    static app::api::shape::PolylineData getPolylineData(sdk::PolylineShapeOptions const& options,
                                                         std::string const& shapeID);
    static app::api::shape::MapPolylineData getMapPolylineData(sdk::MapPolylineShapeOptions const& options,
                                                               std::string const& shapeID);

    // `Wave` reads as level(), startAlpha(), endAlpha(), startRadius() and
    // endRadius(); the entries keep the host's order, unchecked.
    template <class Wave>
    static app::api::shape::animation::PerLevelCircleWaveDatas getCircleWaveDatas(
        std::string const& animatorID, sdk::AnimationInterpolation interpolation, std::uint64_t playCount,
        std::vector<std::shared_ptr<Wave>> const& datas, bool hideAtStop) {
        app::api::shape::animation::PerLevelCircleWaveDatas result;
        result.id = animatorID;
        result.interpolation.duration = interpolation.duration;
        result.interpolation.playCount = low32(playCount);
        result.interpolation.method = low32(static_cast<std::int64_t>(interpolation.method));
        result.hideAtStop = hideAtStop;
        result.datas.reserve(datas.size());
        for (auto const& wave : datas) {
            if (!wave) {
                continue;
            }
            result.datas.push_back({low32(wave->level()), static_cast<float>(wave->startAlpha()),
                                    static_cast<float>(wave->endAlpha()),
                                    static_cast<float>(wave->startRadius()),
                                    static_cast<float>(wave->endRadius())});
        }
        return result;
    }

    // A host style index as the engine keeps it: one past the 32-bit range
    // stays out of range rather than wrapping onto a real style.
    static constexpr std::uint32_t styleIndex32(std::uint64_t index) {
        return index > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(index);
    }
    static constexpr std::int32_t styleIndex31(std::uint64_t index) {
        return index > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<std::int32_t>(index);
    }

    // The low 32 bits of a host integer, two's complement.
    template <class Integer>
    static constexpr std::int32_t low32(Integer value) {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    }
};

}  // namespace varmo::bridge
