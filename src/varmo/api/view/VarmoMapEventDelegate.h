#pragma once

#include <memory>
#include <string>
#include <vector>

#include "varmo/api/view/EventParams.h"
#include "varmo/api/view/ViewTypes.h"
#include "varmo/platform/Geometry.h"

namespace varmo::sdk {

class MapPoint;
class VarmoMap;

/// The host's listener of a map view, held weakly by the view. Every
/// operation is optional: the defaults do nothing. A view calls its delegate
/// after the closure handlers of the same event. Names take the first
/// keyword of each operation.
class VarmoMapEventDelegate {
public:
    virtual ~VarmoMapEventDelegate() = default;

    virtual void varmoMapFocusDidChangedWithVarmoMap(std::shared_ptr<VarmoMap> const& /*varmoMap*/,
                                                     bool /*focus*/) {}
    virtual void varmoMapDidResized(std::shared_ptr<VarmoMap> const& /*varmoMap*/) {}
    virtual void varmoMapMarginDidUpdated(std::shared_ptr<VarmoMap> const& /*varmoMap*/) {}
    /// See VarmoMap::addDrawnAndIdleEventHandler.
    virtual void varmoMapDidDrawnAndIdle(std::shared_ptr<VarmoMap> const& /*varmoMap*/) {}
    /// The point in points, relative to the view.
    virtual void varmoMapDidTappedWithVarmoMap(std::shared_ptr<VarmoMap> const& /*varmoMap*/,
                                               platform::Point /*point*/) {}
    virtual void terrainDidTappedWithVarmoMap(std::shared_ptr<VarmoMap> const& /*varmoMap*/,
                                              std::shared_ptr<MapPoint> const& /*position*/) {}
    virtual void terrainDidLongPressedWithVarmoMap(std::shared_ptr<VarmoMap> const& /*varmoMap*/,
                                                   std::shared_ptr<MapPoint> const& /*position*/) {}
    virtual void poiDidTappedWithVarmoMap(std::shared_ptr<VarmoMap> const& /*varmoMap*/,
                                          std::string const& /*layerID*/, std::string const& /*poiID*/,
                                          std::shared_ptr<MapPoint> const& /*position*/) {}
    virtual void compassDidTappedWithVarmoMap(std::shared_ptr<VarmoMap> const& /*varmoMap*/) {}
    virtual void cameraWillMoveWithVarmoMap(std::shared_ptr<VarmoMap> const& /*varmoMap*/, MoveBy /*by*/) {}
    virtual void cameraDidStoppedWithVarmoMap(std::shared_ptr<VarmoMap> const& /*varmoMap*/, MoveBy /*by*/) {}
    virtual void onViewInfoChangedWithVarmoMap(std::shared_ptr<VarmoMap> const& /*varmoMap*/,
                                               std::string const& /*viewInfoName*/) {}
    virtual void onViewInfoChangeFailureWithVarmoMap(std::shared_ptr<VarmoMap> const& /*varmoMap*/,
                                                     std::string const& /*viewInfoName*/) {}
    virtual void onEnterZoneWithVarmoMap(std::shared_ptr<VarmoMap> const& /*varmoMap*/,
                                         std::string const& /*zoneType*/, std::string const& /*zoneId*/,
                                         std::string const& /*zoneDetailId*/,
                                         std::vector<std::string> const& /*zoneDetails*/,
                                         ZoneLinkInfoMap const& /*zoneLinkInfos*/) {}
    virtual void onLeaveZoneWithVarmoMap(std::shared_ptr<VarmoMap> const& /*varmoMap*/,
                                         std::string const& /*zoneType*/, std::string const& /*zoneId*/,
                                         std::string const& /*zoneDetailId*/,
                                         std::vector<std::string> const& /*zoneDetails*/) {}
};

}  // namespace varmo::sdk
