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
/// keyword of each operation. Every call comes on the main thread, from
/// within the frame that saw the engine's event.
class VarmoMapEventDelegate {
public:
    virtual ~VarmoMapEventDelegate() = default;

    /// A touch went down on the view (true) or the last finger lifted
    /// (false).
    virtual void varmoMapFocusDidChangedWithVarmoMap(std::shared_ptr<VarmoMap> const& /*varmoMap*/,
                                                     bool /*focus*/) {}
    /// The engine applied a viewport the view posted (VarmoMap::setViewport).
    virtual void varmoMapDidResized(std::shared_ptr<VarmoMap> const& /*varmoMap*/) {}
    /// The engine applied margins the view posted (VarmoMap::setMargins).
    virtual void varmoMapMarginDidUpdated(std::shared_ptr<VarmoMap> const& /*varmoMap*/) {}
    /// See VarmoMap::addDrawnAndIdleEventHandler.
    virtual void varmoMapDidDrawnAndIdle(std::shared_ptr<VarmoMap> const& /*varmoMap*/) {}
    /// The point in points, relative to the view.
    virtual void varmoMapDidTappedWithVarmoMap(std::shared_ptr<VarmoMap> const& /*varmoMap*/,
                                               platform::Point /*point*/) {}
    /// A tap or double tap on the ground, at a WGS84 position.
    virtual void terrainDidTappedWithVarmoMap(std::shared_ptr<VarmoMap> const& /*varmoMap*/,
                                              std::shared_ptr<MapPoint> const& /*position*/) {}
    /// A long press on the ground, at a WGS84 position.
    virtual void terrainDidLongPressedWithVarmoMap(std::shared_ptr<VarmoMap> const& /*varmoMap*/,
                                                   std::shared_ptr<MapPoint> const& /*position*/) {}
    /// A tap or double tap on a label, after the POI's own handlers: the
    /// layer's ID, the label's ID (a host POI's as the host gave it) and its
    /// WGS84 position. Note the order: layer first, unlike
    /// PoisInteractionEventParam.
    virtual void poiDidTappedWithVarmoMap(std::shared_ptr<VarmoMap> const& /*varmoMap*/,
                                          std::string const& /*layerID*/, std::string const& /*poiID*/,
                                          std::shared_ptr<MapPoint> const& /*position*/) {}
    /// A tap on the compass.
    virtual void compassDidTappedWithVarmoMap(std::shared_ptr<VarmoMap> const& /*varmoMap*/) {}
    /// The camera starts moving; `by` is the engine's action type.
    virtual void cameraWillMoveWithVarmoMap(std::shared_ptr<VarmoMap> const& /*varmoMap*/, MoveBy /*by*/) {}
    /// The camera stopped; `by` is the engine's action type.
    virtual void cameraDidStoppedWithVarmoMap(std::shared_ptr<VarmoMap> const& /*varmoMap*/, MoveBy /*by*/) {}
    /// The document VarmoMap::changeViewInfo asked for is applied; the view
    /// has read its levels, POI scale and POI clickability again.
    virtual void onViewInfoChangedWithVarmoMap(std::shared_ptr<VarmoMap> const& /*varmoMap*/,
                                               std::string const& /*viewInfoName*/) {}
    /// The document VarmoMap::changeViewInfo asked for could not be applied;
    /// the name is the one asked for (empty when the command never ran).
    virtual void onViewInfoChangeFailureWithVarmoMap(std::shared_ptr<VarmoMap> const& /*varmoMap*/,
                                                     std::string const& /*viewInfoName*/) {}
    /// The view entered a zone; the values of ZoneEnterEventParam.
    virtual void onEnterZoneWithVarmoMap(std::shared_ptr<VarmoMap> const& /*varmoMap*/,
                                         std::string const& /*zoneType*/, std::string const& /*zoneId*/,
                                         std::string const& /*zoneDetailId*/,
                                         std::vector<std::string> const& /*zoneDetails*/,
                                         ZoneLinkInfoMap const& /*zoneLinkInfos*/) {}
    /// The view left the zone it had entered; the values of
    /// ZoneLeaveEventParam.
    virtual void onLeaveZoneWithVarmoMap(std::shared_ptr<VarmoMap> const& /*varmoMap*/,
                                         std::string const& /*zoneType*/, std::string const& /*zoneId*/,
                                         std::string const& /*zoneDetailId*/,
                                         std::vector<std::string> const& /*zoneDetails*/) {}
};

}  // namespace varmo::sdk
