// The label bridge's badge requests: the badges a host adds to a POI, and
// the badges of the POI's style, shown and hidden by id or all at once.

#include <utility>

#include "varmo/api/label/PoiOptions.h"
#include "varmo/app/api/MapLabelManager.h"
#include "varmo/app/api/label/API_Badge.h"
#include "varmo/app/api/label/API_PointLabel.h"
#include "varmo/app/api/label/IPointLabel.h"
#include "varmo/bridge/managers/MapLabelManager.h"
#include "varmo/bridge/managers/MapLabelManagerShared.h"
#include "varmo/common/Log.h"

namespace varmo::bridge {

using EngineLabels = app::api::MapLabelManager;
using sdk::LabelLayerType;

namespace {

// The requests on a whole POI take a label layer for every type but Lod.
LabelLayerType labelUnlessLod(LabelLayerType layerType) {
    // Requests that map the type through here (clearBadges, showAllStyleBadges,
    // hideAllStyleBadges) reach a label layer even when the host names a type that is neither
    // Label nor Lod. The requests that name badge ids pass the host's type unchanged, so with such
    // a type they do nothing.
    return layerType == LabelLayerType::Lod ? LabelLayerType::Lod : LabelLayerType::Label;
}

// Calls `action` with the POI of a label or LOD layer; another type calls
// nothing.
template <class Action>
void withBadgedPoi(EngineLabels& labels, std::string const& poiID, std::string const& layerID,
                   LabelLayerType layerType, Action&& action) {
    // The action runs inside this call, which is what lets the callers' inner lambdas capture by
    // reference. The POI reference it gets is valid until the action returns and must not be kept
    // beyond that.
    if (auto const poi = label_bridge::poiOf(labels, layerID, layerType, poiID)) {
        action(*poi);
    }
}

}  // namespace

// Takes the badges in list order: each is checked for a missing pointer, then for an id the POI
// already holds, and only then converted, added and shown. A refused badge is logged and the rest
// still go on.
void MapLabelManager::addBadges(std::vector<std::shared_ptr<sdk::PoiBadge>> const& badges, std::string const& poiID,
                                std::string const& layerID, LabelLayerType layerType, std::string const& viewName) {
    // The badges are read when the command runs; it converts their images
    // through this bridge's module, so it holds the bridge.
    post<EngineLabels>("addBadges", viewName, [self = shared_from_this(), badges, poiID, layerID, layerType,
                                               viewName](EngineLabels& labels) {
        withBadgedPoi(labels, poiID, layerID, layerType, [&](app::api::label::IPointLabel& poi) {
            // What getBadge answers for an id the POI does not hold.
            auto const placeholder = app::api::label::API_PointLabel::GetNullBadge(labels.getEngine(),
                                                                                  labels.getRenderView());
            // The id check is made afresh for each badge, so a repeat inside one request counts
            // too: of badges with ids a, b, a the first two are added, and the third meets the one
            // just added and is skipped.
            for (auto const& badge : badges) {
                if (!badge) {
                    common::log2Warn(common::kTagBridge, "addBadges(%s): a badge of POI %s is missing; skipped",
                                     viewName.c_str(), poiID.c_str());
                    continue;
                }
                // The engine keeps the badge it holds under the id and answers
                // that one: showing it would undo the host's hiding of it,
                // while the new badge would be lost.
                if (poi.getBadge(badge->badgeID()) != placeholder) {
                    common::log2Warn(common::kTagBridge,
                                     "addBadges(%s): POI %s already holds badge %s; the badge is not added",
                                     viewName.c_str(), poiID.c_str(), badge->badgeID().c_str());
                    continue;
                }
                // The conversion waits until the id is known to be free, so no images are
                // converted for a refused badge. addBadge returns the engine's badge, and show
                // acts on that, not on the public object.
                poi.addBadge(self->createBadgeData(badge.get(), viewName))->show();
            }
        });
    });
}

// The ids and layer are copied into the command because the caller's references may be gone when
// it runs. Nothing is logged inside it, so unlike addBadges it does not carry the view name.
void MapLabelManager::removeBadges(std::vector<std::string> const& badgeIDs, std::string const& poiID,
                                   std::string const& layerID, LabelLayerType layerType,
                                   std::string const& viewName) {
    post<EngineLabels>("removeBadges", viewName, [badgeIDs, poiID, layerID, layerType](EngineLabels& labels) {
        withBadgedPoi(labels, poiID, layerID, layerType, [&](app::api::label::IPointLabel& poi) {
            for (auto const& id : badgeIDs) {
                poi.removeBadge(id);
            }
        });
    });
}

void MapLabelManager::showBadges(std::vector<std::string> const& badgeIDs, std::string const& poiID,
                                 std::string const& layerID, LabelLayerType layerType, std::string const& viewName) {
    post<EngineLabels>("showBadges", viewName, [badgeIDs, poiID, layerID, layerType](EngineLabels& labels) {
        withBadgedPoi(labels, poiID, layerID, layerType, [&](app::api::label::IPointLabel& poi) {
            for (auto const& id : badgeIDs) {
                // An id the POI does not hold yields the placeholder, so the chained call still
                // has an object to act on and the loop goes on to the next id.
                poi.getBadge(id)->show();
            }
        });
    });
}

// A hidden badge stays on the POI and keeps its id taken: addBadges would refuse a new badge under
// that id. The host brings it back with showBadges, or calls removeBadges first to replace it.
void MapLabelManager::hideBadges(std::vector<std::string> const& badgeIDs, std::string const& poiID,
                                 std::string const& layerID, LabelLayerType layerType, std::string const& viewName) {
    post<EngineLabels>("hideBadges", viewName, [badgeIDs, poiID, layerID, layerType](EngineLabels& labels) {
        withBadgedPoi(labels, poiID, layerID, layerType, [&](app::api::label::IPointLabel& poi) {
            for (auto const& id : badgeIDs) {
                poi.getBadge(id)->hide();
            }
        });
    });
}

void MapLabelManager::clearBadges(std::string const& itemID, std::string const& layerID, LabelLayerType layerType,
                                  std::string const& viewName) {
    // The type is mapped while the command is being built, so the lambda carries only Label or
    // Lod.
    post<EngineLabels>("clearBadges", viewName, [itemID, layerID, type = labelUnlessLod(layerType)](
                                                    EngineLabels& labels) {
        withBadgedPoi(labels, itemID, layerID, type, [](app::api::label::IPointLabel& poi) { poi.clearAllBadges(); });
    });
}

// Takes a single badge id, despite the plural name, while showBadges takes a list.
void MapLabelManager::showStyleBadges(std::string const& itemID, std::string const& layerID,
                                      LabelLayerType layerType, std::string const& badgeID,
                                      std::string const& viewName) {
    post<EngineLabels>("showStyleBadges", viewName, [itemID, layerID, layerType, badgeID](EngineLabels& labels) {
        withBadgedPoi(labels, itemID, layerID, layerType,
                      [&](app::api::label::IPointLabel& poi) { poi.showStyleBadge(badgeID); });
    });
}

void MapLabelManager::hideStyleBadges(std::string const& itemID, std::string const& layerID,
                                      LabelLayerType layerType, std::string const& badgeID,
                                      std::string const& viewName) {
    post<EngineLabels>("hideStyleBadges", viewName, [itemID, layerID, layerType, badgeID](EngineLabels& labels) {
        withBadgedPoi(labels, itemID, layerID, layerType,
                      [&](app::api::label::IPointLabel& poi) { poi.hideStyleBadge(badgeID); });
    });
}

void MapLabelManager::showAllStyleBadges(std::string const& itemID, std::string const& layerID,
                                         LabelLayerType layerType, std::string const& viewName) {
    post<EngineLabels>("showAllStyleBadges", viewName,
                       [itemID, layerID, type = labelUnlessLod(layerType)](EngineLabels& labels) {
                           withBadgedPoi(labels, itemID, layerID, type,
                                         [](app::api::label::IPointLabel& poi) { poi.showAllStyleBadge(); });
                       });
}

// Hiding lasts until the next request to show: showPois calls showAllStyleBadge on each POI it
// shows, so badges hidden here are asked to show again by it.
void MapLabelManager::hideAllStyleBadges(std::string const& itemID, std::string const& layerID,
                                         LabelLayerType layerType, std::string const& viewName) {
    post<EngineLabels>("hideAllStyleBadges", viewName,
                       [itemID, layerID, type = labelUnlessLod(layerType)](EngineLabels& labels) {
                           withBadgedPoi(labels, itemID, layerID, type,
                                         [](app::api::label::IPointLabel& poi) { poi.hideAllStyleBadge(); });
                       });
}

}  // namespace varmo::bridge
