/*
 * Replaces the style and polygons of one shape, addressed by its shape ID, an optional layer ID
 * and the view name. PolygonShape carries a base position and has its polygons checked against it,
 * while MapPolygonShape has none and checks the polygons alone. An update passes the main-thread
 * check, then the geometry check, and then goes through send to the vector shape manager or the
 * dimming screen.
 */
#include "varmo/api/shape/PolygonShape.h"

#include <utility>

#include "varmo/api/shape/ShapeOptions.h"
#include "varmo/api/view/ValueChecks.h"
#include "varmo/platform/MainThread.h"

namespace varmo::sdk {

PolygonShape::PolygonShape(std::optional<std::string> layerID, std::string shapeID,
                           PolygonShapeOptions const* options)
    : LocalShapeHandleBase(std::move(layerID), std::move(shapeID), ShapeType::Polygon, options) {}

std::shared_ptr<PolygonShape> PolygonShape::create(std::optional<std::string> layerID, std::string shapeID,
                                                   std::shared_ptr<PolygonShapeOptions> const& options) {
    // Null options are allowed: the base constructor then falls back to a default MapPoint as base
    // position. It reads the raw pointer during construction and does not keep it.
    return detail::Creation<PolygonShape>::make(std::move(layerID), std::move(shapeID), options.get());
}

void PolygonShape::changeStyleAndData(std::string const& styleID,
                                      std::vector<std::shared_ptr<Polygon>> const& polygons) {
    if (!platform::MainThread::admits("PolygonShape::changeStyleAndData")) {
        return;
    }
    // A refusal drops the whole call before anything is sent, so the engine never receives part of
    // a list.
    if (auto const refused = detail::refusedPolygons(polygons, basePosition().get())) {
        detail::warnRefused("changeStyleAndData", *refused);
        return;
    }
    // With a layer ID the first callback applies, without one the second, which therefore has no
    // layer argument. Both capture by reference, so send has to finish with them before it
    // returns.
    send(
        [&](MapVectorShapeManagerProtocol& bridge, std::string const& layerID, std::string const& viewName) {
            bridge.changePolygonStyle(styleID, polygons, shapeID(), layerID, viewName);
        },
        [&](MapDimScreenManagerProtocol& bridge, std::string const& viewName) {
            bridge.changePolygonStyle(styleID, polygons, shapeID(), viewName);
        });
}

MapPolygonShape::MapPolygonShape(std::optional<std::string> layerID, std::string shapeID)
    : ShapeHandleBase(std::move(layerID), std::move(shapeID), ShapeType::Polygon) {}

std::shared_ptr<MapPolygonShape> MapPolygonShape::create(std::optional<std::string> layerID, std::string shapeID) {
    return detail::Creation<MapPolygonShape>::make(std::move(layerID), std::move(shapeID));
}

void MapPolygonShape::changeStyleAndData(std::string const& styleID,
                                         std::vector<std::shared_ptr<MapPolygon>> const& polygons) {
    if (!platform::MainThread::admits("MapPolygonShape::changeStyleAndData")) {
        return;
    }
    if (auto const refused = detail::refusedPolygons(polygons)) {
        detail::warnRefused("changeStyleAndData", *refused);
        return;
    }
    send(
        [&](MapVectorShapeManagerProtocol& bridge, std::string const& layerID, std::string const& viewName) {
            bridge.changeMapPolygonStyle(styleID, polygons, shapeID(), layerID, viewName);
        },
        [&](MapDimScreenManagerProtocol& bridge, std::string const& viewName) {
            bridge.changeMapPolygonStyle(styleID, polygons, shapeID(), viewName);
        });
}

}  // namespace varmo::sdk
