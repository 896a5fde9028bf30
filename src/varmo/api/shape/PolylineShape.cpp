/*
 * Replaces the style and lines of one polyline shape in a layer. PolylineShape has its lines
 * checked against a base position, and MapPolylineShape checks its lines alone. Both take the
 * layer ID as a plain string, so the base class looks up the vector shape manager, and the
 * dimming-screen callback that send requires is an empty function.
 */
#include "varmo/api/shape/PolylineShape.h"

#include <utility>

#include "varmo/api/shape/ShapeOptions.h"
#include "varmo/api/view/ValueChecks.h"
#include "varmo/platform/MainThread.h"

namespace varmo::sdk {

namespace {

// Polyline shapes never talk to the dimming screen: a shape of a layer
// always has its layer ID.
void noDimScreenPolylines(MapDimScreenManagerProtocol&, std::string const&) {}

}  // namespace

// The plain string becomes an engaged optional in the base class. That is what makes reachBridge
// choose the vector shape manager; a polyline handle without a layer ID would reach no manager at
// all.
PolylineShape::PolylineShape(std::string layerID, std::string shapeID, PolylineShapeOptions const* options)
    : LocalShapeHandleBase(std::move(layerID), std::move(shapeID), ShapeType::Polyline, options) {}

std::shared_ptr<PolylineShape> PolylineShape::create(std::string layerID, std::string shapeID,
                                                     std::shared_ptr<PolylineShapeOptions> const& options) {
    // Options may be null, in which case the base position is a default MapPoint.
    return detail::Creation<PolylineShape>::make(std::move(layerID), std::move(shapeID), options.get());
}

void PolylineShape::changeStyleAndData(std::string const& styleID,
                                       std::vector<std::shared_ptr<Polyline>> const& lines) {
    if (!platform::MainThread::admits("PolylineShape::changeStyleAndData")) {
        return;
    }
    // The base position goes into the check because these lines are made of plain points, not
    // MapPoints. A refusal ends the call with a warning and sends nothing.
    if (auto const refused = detail::refusedPolylines(lines, basePosition().get())) {
        detail::warnRefused("changeStyleAndData", *refused);
        return;
    }
    send(
        [&](MapVectorShapeManagerProtocol& bridge, std::string const& layerID, std::string const& viewName) {
            bridge.changePolylineStyle(styleID, lines, shapeID(), layerID, viewName);
        },
        noDimScreenPolylines);
}

MapPolylineShape::MapPolylineShape(std::string layerID, std::string shapeID)
    : ShapeHandleBase(std::move(layerID), std::move(shapeID), ShapeType::Polyline) {}

std::shared_ptr<MapPolylineShape> MapPolylineShape::create(std::string layerID, std::string shapeID) {
    return detail::Creation<MapPolylineShape>::make(std::move(layerID), std::move(shapeID));
}

void MapPolylineShape::changeStyleAndData(std::string const& styleID,
                                          std::vector<std::shared_ptr<MapPolyline>> const& lines) {
    if (!platform::MainThread::admits("MapPolylineShape::changeStyleAndData")) {
        return;
    }
    // No base position is passed, since each line already consists of MapPoints.
    if (auto const refused = detail::refusedPolylines(lines)) {
        detail::warnRefused("changeStyleAndData", *refused);
        return;
    }
    send(
        [&](MapVectorShapeManagerProtocol& bridge, std::string const& layerID, std::string const& viewName) {
            bridge.changeMapPolylineStyle(styleID, lines, shapeID(), layerID, viewName);
        },
        noDimScreenPolylines);
}

}  // namespace varmo::sdk
