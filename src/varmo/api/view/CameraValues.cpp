/*
 * Builds the values that describe a camera move: rectangles, positions and relative transforms,
 * and the CameraUpdate that wraps one of them with a type telling which. Factories that need the
 * current camera get the view's camera manager through cameraOf, ask it by view name for target,
 * position or orientation, and turn the answer into a CameraPosition. The manager speaks in the
 * engine's projected coordinates, whereas the positions made here hold degrees, so pointOf
 * converts between them. An orientation vector is read as z for rotation and y for tilt
 * throughout.
 */
#include "varmo/api/view/CameraValues.h"

#include <algorithm>
#include <utility>

#include "varmo/api/QMException.h"
#include "varmo/api/protocol/MapCameraManagerProtocol.h"
#include "varmo/api/view/MapCoordConverter.h"
#include "varmo/api/view/MapPoint.h"
#include "varmo/api/view/ViewBase.h"

namespace varmo::sdk {

namespace {

// A corner without a point or without a coordinate counts as (0, 0).
GeoCoordinate cornerOf(std::shared_ptr<MapPoint> const& point) {
    return point ? point->wgsCoord() : GeoCoordinate{};
}

// Returns a manager that is not null or throws, so callers use the result unchecked. They also
// dereference mapView right after this call, which makes it their null check: it has to run before
// any mapView->viewName().
std::shared_ptr<MapCameraManagerProtocol> cameraOf(std::shared_ptr<ViewBase> const& mapView) {
    if (!mapView || !mapView->engineInterface()) {
        throw QMUnavailableException("A camera update needs a view with an engine interface");
    }
    auto const manager = std::dynamic_pointer_cast<MapCameraManagerProtocol>(
        mapView->engineInterface()->getManagerProtocol(MapCameraManagerProtocol::kName));
    // The cast gives null both when nothing came back under that name and when the object is of
    // another type, so one test covers both cases.
    if (!manager) {
        throw QMUnavailableException("The engine interface has no camera manager");
    }
    return manager;
}

// The current target of the view's camera as a new position in degrees.
std::shared_ptr<MapPoint> pointOf(Vector3 const& target) {
    auto const wgs = MapCoordConverter::fromVarmoToWGS84({target.x, target.y});
    return MapPoint::create(wgs.longitude, wgs.latitude);
}

}  // namespace

std::shared_ptr<AreaRect> AreaRect::create(std::shared_ptr<MapPoint> southWest,
                                           std::shared_ptr<MapPoint> northEast) {
    return detail::Creation<AreaRect>::make(std::move(southWest), std::move(northEast));
}

// The box is taken in projected coordinates, and only its two corners are converted back to
// degrees. With points projected to (10, 5) and (-3, 8), the corners are (-3, 5) and (10, 8)
// before that conversion. A null point takes part as coordinate (0, 0) and so stretches the box to
// reach it.
std::shared_ptr<AreaRect> AreaRect::create(std::vector<std::shared_ptr<MapPoint>> const& points) {
    // Bounds far outside the projected world, so that any point narrows them.
    constexpr double kFar = 99999999.0;
    double minX = kFar;
    double minY = kFar;
    double maxX = -kFar;
    double maxY = -kFar;
    for (auto const& point : points) {
        auto const varmo = MapCoordConverter::fromWGS84ToVarmo(cornerOf(point));
        minX = std::min(minX, varmo.x);
        minY = std::min(minY, varmo.y);
        maxX = std::max(maxX, varmo.x);
        maxY = std::max(maxY, varmo.y);
    }
    auto const southWest = MapCoordConverter::fromVarmoToWGS84({minX, minY});
    auto const northEast = MapCoordConverter::fromVarmoToWGS84({maxX, maxY});
    return create(MapPoint::create(southWest.longitude, southWest.latitude),
                  MapPoint::create(northEast.longitude, northEast.latitude));
}

std::shared_ptr<AreaRect> AreaRect::unionOf(std::shared_ptr<AreaRect const> const& a,
                                            std::shared_ptr<AreaRect const> const& b) {
    // A missing rectangle counts as one with both corners at (0, 0), not as an empty one:
    // longitude 10 to 30 and latitude 20 to 40 joined with null gives 0 to 30 and 0 to 40.
    auto const aSouthWest = a ? cornerOf(a->southWest()) : GeoCoordinate{};
    auto const aNorthEast = a ? cornerOf(a->northEast()) : GeoCoordinate{};
    auto const bSouthWest = b ? cornerOf(b->southWest()) : GeoCoordinate{};
    auto const bNorthEast = b ? cornerOf(b->northEast()) : GeoCoordinate{};
    return create(MapPoint::create(std::min(aSouthWest.longitude, bSouthWest.longitude),
                                   std::min(aSouthWest.latitude, bSouthWest.latitude)),
                  MapPoint::create(std::max(aNorthEast.longitude, bNorthEast.longitude),
                                   std::max(aNorthEast.latitude, bNorthEast.latitude)));
}

std::shared_ptr<MapPoint> AreaRect::center() const {
    auto const sw = cornerOf(southWest_);
    auto const ne = cornerOf(northEast_);
    // With corners at longitude 170 and -170 this gives 170 + (-340) * 0.5 = 0, the middle of the
    // long way round.
    return MapPoint::create(sw.longitude + (ne.longitude - sw.longitude) * 0.5,
                            sw.latitude + (ne.latitude - sw.latitude) * 0.5);
}

std::shared_ptr<CameraPosition> CameraPosition::createWithHeight(std::shared_ptr<MapPoint> target,
                                                                 double height, double rotation,
                                                                 double tilt) {
    return detail::Creation<CameraPosition>::make(std::move(target), height, rotation, tilt, -1, false);
}

std::shared_ptr<CameraPosition> CameraPosition::createWithZoomLevel(std::shared_ptr<MapPoint> target,
                                                                    std::int64_t zoomLevel, double rotation,
                                                                    double tilt) {
    return detail::Creation<CameraPosition>::make(std::move(target), -1.0, rotation, tilt, zoomLevel, true);
}

std::shared_ptr<CameraPosition> CameraPosition::copy() const {
    // The factory sets height -1 and byLevel true, so both are overwritten below. Without that, a
    // position made with height 500 would come out as a position by level with zoomLevel -1.
    auto made = createWithZoomLevel(targetPoint_, zoomLevel_, rotation_, tilt_);
    made->height_ = height_;
    made->byLevel_ = byLevel_;
    return made;
}

std::shared_ptr<CameraTransform> CameraTransform::create() {
    return create(CameraTransformDelta{}, 0.0, 0.0, 0.0);
}

std::shared_ptr<CameraTransform> CameraTransform::create(CameraTransformDelta deltaPos, double deltaHeight,
                                                         double deltaRotation, double deltaTilt) {
    return detail::Creation<CameraTransform>::make(deltaPos, deltaHeight, deltaRotation, deltaTilt);
}

// The members are plain values, so changing the copy leaves this transform alone.
std::shared_ptr<CameraTransform> CameraTransform::copy() const {
    return create(deltaPos_, deltaHeight_, deltaRotation_, deltaTilt_);
}

// Each of the three constructors sets the type together with the member that goes with it. The
// other pointers stay null and levelLimit_ stays -1 unless an area is given, so a reader must look
// at type() first.
CameraUpdate::CameraUpdate(std::shared_ptr<CameraPosition> position, bool orientationOnly)
    : type_(orientationOnly ? CameraUpdateType::Orientation : CameraUpdateType::Position),
      cameraPosition_(std::move(position)) {}

CameraUpdate::CameraUpdate(std::shared_ptr<CameraTransform> transform)
    : type_(CameraUpdateType::Transform), cameraTransform_(std::move(transform)) {}

CameraUpdate::CameraUpdate(std::shared_ptr<AreaRect> area, std::int64_t levelLimit)
    : type_(CameraUpdateType::Area), area_(std::move(area)), levelLimit_(levelLimit) {}

std::shared_ptr<CameraUpdate> CameraUpdate::makeWithCameraPosition(std::shared_ptr<CameraPosition> position) {
    return detail::Creation<CameraUpdate>::make(std::move(position), false);
}

// The result is a position by height: the target's z becomes the height and zoomLevel stays -1.
std::shared_ptr<CameraUpdate> CameraUpdate::makeWithMapView(std::shared_ptr<ViewBase> const& mapView) {
    auto const camera = cameraOf(mapView);
    auto const target = camera->getTargetPoint(mapView->viewName());
    auto const orientation = camera->getCameraOrientation(mapView->viewName());
    return makeWithCameraPosition(
        CameraPosition::createWithHeight(pointOf(target), target.z, orientation.z, orientation.y));
}

std::shared_ptr<CameraUpdate> CameraUpdate::makeWithTarget(std::shared_ptr<MapPoint> target,
                                                           std::shared_ptr<ViewBase> const& mapView) {
    auto const camera = cameraOf(mapView);
    // Only z is used, as the height, because the caller supplies the target.
    auto const position = camera->getCameraPosition(mapView->viewName());
    auto const orientation = camera->getCameraOrientation(mapView->viewName());
    return makeWithCameraPosition(
        CameraPosition::createWithHeight(std::move(target), position.z, orientation.z, orientation.y));
}

std::shared_ptr<CameraUpdate> CameraUpdate::makeWithTarget(std::shared_ptr<MapPoint> target,
                                                           std::int64_t zoomLevel,
                                                           std::shared_ptr<ViewBase> const& mapView) {
    // The call to cameraOf is sequenced before its argument mapView->viewName(), so a null view
    // throws there and is not dereferenced.
    auto const orientation = cameraOf(mapView)->getCameraOrientation(mapView->viewName());
    return makeWithCameraPosition(
        CameraPosition::createWithZoomLevel(std::move(target), zoomLevel, orientation.z, orientation.y));
}

// Everything comes from the arguments, so a null view is accepted here, unlike in the other
// factories that take one.
std::shared_ptr<CameraUpdate> CameraUpdate::makeWithTarget(std::shared_ptr<MapPoint> target,
                                                           std::int64_t zoomLevel, double rotation,
                                                           double tilt,
                                                           std::shared_ptr<ViewBase> const& /*mapView*/) {
    return makeWithCameraPosition(
        CameraPosition::createWithZoomLevel(std::move(target), zoomLevel, rotation, tilt));
}

std::shared_ptr<CameraUpdate> CameraUpdate::makeWithRotation(double rotation, double tilt,
                                                             std::shared_ptr<ViewBase> const& mapView) {
    auto const target = cameraOf(mapView)->getTargetPoint(mapView->viewName());
    // Calls the constructor directly because makeWithCameraPosition passes false, which would make
    // the type Position. The current target and height are still filled in, though the type asks
    // for rotation and tilt only.
    return detail::Creation<CameraUpdate>::make(
        CameraPosition::createWithHeight(pointOf(target), target.z, rotation, tilt), true);
}

std::shared_ptr<CameraUpdate> CameraUpdate::makeWithZoomLevel(std::int64_t zoomLevel,
                                                              std::shared_ptr<ViewBase> const& mapView) {
    auto const camera = cameraOf(mapView);
    auto const target = camera->getTargetPoint(mapView->viewName());
    auto const orientation = camera->getCameraOrientation(mapView->viewName());
    // The target's z is dropped here, since a position by level starts with height -1.
    return makeWithCameraPosition(
        CameraPosition::createWithZoomLevel(pointOf(target), zoomLevel, orientation.z, orientation.y));
}

// Neither the rectangle nor the limit is checked; a null area is stored under type Area all the
// same.
std::shared_ptr<CameraUpdate> CameraUpdate::makeWithArea(std::shared_ptr<AreaRect> area,
                                                         std::int64_t levelLimit) {
    return detail::Creation<CameraUpdate>::make(std::move(area), levelLimit);
}

std::shared_ptr<CameraUpdate> CameraUpdate::makeWithTransform(std::shared_ptr<CameraTransform> transform) {
    return detail::Creation<CameraUpdate>::make(std::move(transform));
}

}  // namespace varmo::sdk
