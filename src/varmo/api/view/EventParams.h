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
    std::shared_ptr<ViewBase> view;
    platform::Point point;
};

struct TerrainInteractionEventParam {
    std::shared_ptr<VarmoMap> varmoMap;
    std::shared_ptr<MapPoint> position;
};

struct PoisInteractionEventParam {
    std::shared_ptr<VarmoMap> varmoMap;
    std::string poiID;
    std::string layerID;
    std::shared_ptr<MapPoint> position;
};

/// A tap on one POI, raised by the POI itself.
struct PoiInteractionEventParam {
    std::shared_ptr<VarmoMap> varmoMap;
    std::shared_ptr<Label> poiItem;
};

struct FocusChangedEventParam {
    std::shared_ptr<ViewBase> view;
    bool focus = false;
};

struct CameraActionEventParam {
    std::shared_ptr<ViewBase> view;
    MoveBy by{};
};

struct GuiInteractionEventParam {
    std::shared_ptr<GuiBase> gui;
    std::optional<std::string> guiComponentName;
};

struct GuiAnimationEventParam {
    std::shared_ptr<GuiBase> gui;
    AnimationState state{};
    std::optional<std::string> guiComponentName;
};

struct GuiMoveEventParam {
    std::shared_ptr<GuiBase> gui;
    std::shared_ptr<MapPoint> position;
};

/// Linked zones of an entered zone, grouped by key.
using ZoneLinkInfoMap = std::map<std::string, std::vector<std::shared_ptr<ZoneLinkInfo>>>;

struct ZoneEnterEventParam {
    std::shared_ptr<VarmoMap> varmoMap;
    std::string zoneType;
    std::string zoneId;
    std::string zoneDetailId;
    std::vector<std::string> zoneDetails;
    ZoneLinkInfoMap zoneLinkInfos;
};

struct ZoneLeaveEventParam {
    std::shared_ptr<VarmoMap> varmoMap;
    std::string zoneType;
    std::string zoneId;
    std::string zoneDetailId;
    std::vector<std::string> zoneDetails;
};

}  // namespace varmo::sdk
