#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "varmo/api/view/ViewTypes.h"
#include "varmo/platform/Geometry.h"

namespace varmo::sdk {

class ViewBase;
class VarmoMap;
class MapPoint;
class Label;
class GuiBase;
class ZoneLinkInfo;

// The parameters the closure events carry; handlers receive them as const.
// The objects they name are held, not copied.

/// A tap on a view; the point in points, relative to the view.
struct ViewInteractionEventParam {
    /// The tapped view (a VarmoMap or a Wayscope).
    std::shared_ptr<ViewBase> view;
    /// Points from the view's top-left corner.
    platform::Point point;
};

/// A tap, double tap or long press on the ground of a map view.
struct TerrainInteractionEventParam {
    /// The view tapped.
    std::shared_ptr<VarmoMap> varmoMap;
    /// The ground's WGS84 position under the touch; a new point.
    std::shared_ptr<MapPoint> position;
};

/// A tap or double tap on a label of a map view: one of the map's own POIs
/// or one of the host's.
struct PoisInteractionEventParam {
    /// The view tapped.
    std::shared_ptr<VarmoMap> varmoMap;
    /// The label's ID; for the host's POIs the ID it gave (the engine's "api_"
    /// prefix taken off).
    std::string poiID;
    /// The label layer's ID.
    std::string layerID;
    /// The label's WGS84 position; a new point.
    std::shared_ptr<MapPoint> position;
};

/// A tap on one POI, raised by the POI itself.
struct PoiInteractionEventParam {
    /// The view of the POI.
    std::shared_ptr<VarmoMap> varmoMap;
    /// The tapped Poi or LodPoi.
    std::shared_ptr<Label> poiItem;
};

/// A view gained or lost the touch focus.
struct FocusChangedEventParam {
    /// The view concerned.
    std::shared_ptr<ViewBase> view;
    /// True when a touch went down on the view, false when the last finger
    /// lifted.
    bool focus = false;
};

/// The camera of a map view starts or stops moving.
struct CameraActionEventParam {
    /// The view whose camera moves.
    std::shared_ptr<ViewBase> view;
    /// What moves it: the engine's action type, unchanged.
    MoveBy by{};
};

/// A tap on a GUI of a map view (a sprite GUI or an information window).
struct GuiInteractionEventParam {
    /// The GUI tapped.
    std::shared_ptr<GuiBase> gui;
    /// The tapped component's name; from the engine always present, empty
    /// when it named none.
    std::optional<std::string> guiComponentName;
};

/// An animated component of a GUI started, stopped, paused or resumed.
struct GuiAnimationEventParam {
    /// The GUI of the component.
    std::shared_ptr<GuiBase> gui;
    /// What happened; Unknown for another report.
    AnimationState state{};
    /// The component's name; from the engine always present.
    std::optional<std::string> guiComponentName;
};

/// A GUI placed on the map ended a move.
struct GuiMoveEventParam {
    /// The GUI that moved.
    std::shared_ptr<GuiBase> gui;
    /// Its WGS84 position now.
    std::shared_ptr<MapPoint> position;
};

/// Linked zones of an entered zone, grouped by key.
using ZoneLinkInfoMap = std::map<std::string, std::vector<std::shared_ptr<ZoneLinkInfo>>>;

/// A map view entered a zone: after each drawn frame at or past the zone
/// group's detail level, the engine takes the zone of the group in the zone
/// check rectangle (ZoneManager::setZoneCheckRectScale) nearest to the
/// camera; a zone other than the one entered before is entered, the earlier
/// one left first.
struct ZoneEnterEventParam {
    /// The view.
    std::shared_ptr<VarmoMap> varmoMap;
    /// The zone group (its layer's ID in the view's document).
    std::string zoneType;
    /// The zone entered.
    std::string zoneId;
    /// The zone's first detail, empty when it has none.
    std::string zoneDetailId;
    /// Every detail of the zone, in the document's order.
    std::vector<std::string> zoneDetails;
    /// The zone's links to other zones, by key.
    ZoneLinkInfoMap zoneLinkInfos;
};

/// A map view left the zone it had entered (another zone was entered, none
/// is in the check rectangle any more, the map zoomed out past the detail
/// level, or the zone layer was switched off).
struct ZoneLeaveEventParam {
    /// The view.
    std::shared_ptr<VarmoMap> varmoMap;
    /// The zone group.
    std::string zoneType;
    /// The zone left.
    std::string zoneId;
    /// The detail its entry named.
    std::string zoneDetailId;
    /// Empty: the engine does not repeat the details on leaving.
    std::vector<std::string> zoneDetails;
};

}  // namespace varmo::sdk
