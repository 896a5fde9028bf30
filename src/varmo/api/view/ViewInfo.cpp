/*
 * Builds the descriptions of map and panorama views that a host hands over to have views created.
 * The public factories take their arguments by value and move them through to constructors that
 * hosts cannot call, so an instance is always handed out in a shared_ptr. Each derived type fixes
 * its own ViewInfoType, and the map type also fills in a missing camera position. No strings are
 * checked here: empty names are stored as they come.
 */
#include "varmo/api/view/ViewInfo.h"

#include "varmo/api/view/MapCoordConverter.h"
#include "varmo/api/view/MapPoint.h"

namespace varmo::sdk {

namespace {

// Where a map view's camera starts when the host gives no position, in WTM.
constexpr CartesianCoordinate kDefaultWtmPosition{198084, 451902};

}  // namespace

ViewInfo::ViewInfo(std::string appName, std::string viewName, ViewInfoType type, std::string viewInfoName,
                   bool enabled)
    : viewName_(std::move(viewName)),
      appName_(std::move(appName)),
      viewInfoName_(std::move(viewInfoName)),
      initialShow_(enabled),
      viewInfoType_(type) {}

std::shared_ptr<ViewInfo> ViewInfo::create(std::string appName, std::string viewName, ViewInfoType type,
                                           std::string viewInfoName, bool enabled, bool /*dev*/) {
    return detail::Creation<ViewInfo>::make(std::move(appName), std::move(viewName), type,
                                            std::move(viewInfoName), enabled);
}

// The derived types take viewName before appName, while the ViewInfo constructor takes appName
// first, so the two are swapped in the base call. Both are plain strings, and a mix-up would
// compile without a warning.
MapviewInfo::MapviewInfo(std::string viewName, std::string appName, std::string viewInfoName,
                         std::shared_ptr<MapPoint> defaultPosition, std::int64_t defaultLevel, bool enabled)
    : ViewInfo(std::move(appName), std::move(viewName), ViewInfoType::Map, std::move(viewInfoName), enabled),
      defaultPosition_(std::move(defaultPosition)),
      defaultLevel_(defaultLevel) {
    // Tests the member and not the parameter: the parameter was moved from in the initialiser list
    // and is empty by now, so testing it would replace each position the host gave.
    if (!defaultPosition_) {
        GeoCoordinate const wgs = MapCoordConverter::fromWTMToWGS84(kDefaultWtmPosition);
        // Longitude goes first, then latitude, the x, y order of the WTM pair it was converted
        // from.
        defaultPosition_ = MapPoint::create(wgs.longitude, wgs.latitude);
    }
}

std::shared_ptr<MapviewInfo> MapviewInfo::create(std::string viewName, std::string appName,
                                                 std::string viewInfoName,
                                                 std::shared_ptr<MapPoint> defaultPosition,
                                                 std::int64_t defaultLevel, bool enabled) {
    // The two trailing flags pick the eight-argument overload, which ignores their values. Both
    // overloads therefore build through one path.
    return create(std::move(viewName), std::move(appName), std::move(viewInfoName),
                  std::move(defaultPosition), defaultLevel, enabled, false, false);
}

std::shared_ptr<MapviewInfo> MapviewInfo::create(std::string viewName, std::string appName,
                                                 std::string viewInfoName,
                                                 std::shared_ptr<MapPoint> defaultPosition,
                                                 std::int64_t defaultLevel, bool enabled, bool /*dev*/,
                                                 bool /*dummy*/) {
    return detail::Creation<MapviewInfo>::make(std::move(viewName), std::move(appName),
                                               std::move(viewInfoName), std::move(defaultPosition),
                                               defaultLevel, enabled);
}

// Swaps the two names for the base in the same way as MapviewInfo.
WayscopeInfo::WayscopeInfo(std::string viewName, std::string appName, std::string viewInfoName, bool enabled)
    : ViewInfo(std::move(appName), std::move(viewName), ViewInfoType::Panorama, std::move(viewInfoName),
               enabled) {}

std::shared_ptr<WayscopeInfo> WayscopeInfo::create(std::string viewName, std::string appName,
                                                   std::string viewInfoName, bool enabled) {
    return create(std::move(viewName), std::move(appName), std::move(viewInfoName), enabled, false, false);
}

std::shared_ptr<WayscopeInfo> WayscopeInfo::create(std::string viewName, std::string appName,
                                                   std::string viewInfoName, bool enabled, bool /*dev*/,
                                                   bool /*dummy*/) {
    return detail::Creation<WayscopeInfo>::make(std::move(viewName), std::move(appName),
                                                std::move(viewInfoName), enabled);
}

}  // namespace varmo::sdk
