/*
 * Starts, steers and stops the following of one POI by posting tasks to the view's engine tracking
 * manager. Starting also needs the label manager: its task resolves the layer ID, then the POI ID
 * within that layer, and gives the label found to the tracker. The other two calls forward
 * directly.
 */
#include "varmo/bridge/managers/MapTrackingManager.h"

#include <memory>

#include "varmo/app/api/MapLabelManager.h"
#include "varmo/app/api/MapTrackingManager.h"
#include "varmo/app/api/label/LabelGroup.h"
#include "varmo/common/Log.h"

namespace varmo::bridge {

using Tracking = app::api::MapTrackingManager;

void MapTrackingManager::startTrackingPoi(std::string const& poiID, std::string const& layerID,
                                          std::string const& viewName) {
    // The strings are copied into the task because the caller's may be gone when it runs. The
    // look-ups happen then too, so the POI only has to exist by that time.
    post<Tracking>("startTrackingPoi", viewName,
                   [poiID, layerID, viewName](Tracking& tracking, view::IRenderView& view) {
                       auto const labels = app::api::MapLabelManager::Get(tracking.getEngine(), &view);
                       // Like the two refusals below, this returns before the tracker is touched,
                       // so a POI already being followed stays followed.
                       if (!labels) {
                           common::log2Warn(common::kTagBridge, "startTrackingPoi: the view %s has no labels",
                                            viewName.c_str());
                           return;
                       }
                       // The look-ups of the label manager answer stand-ins for
                       // unknown IDs; the tables tell a real label apart.
                       auto const& layers = labels->getGroups();
                       auto const layer = layers.find(layerID);
                       if (layer == layers.end()) {
                           common::log2Warn(common::kTagBridge, "startTrackingPoi(%s): no label layer %s",
                                            viewName.c_str(), layerID.c_str());
                           return;
                       }
                       auto const& pois = layer->second->getPointLabels();
                       auto const poi = pois.find(poiID);
                       if (poi == pois.end()) {
                           common::log2Warn(common::kTagBridge, "startTrackingPoi(%s): no POI %s in layer %s",
                                            viewName.c_str(), poiID.c_str(), layerID.c_str());
                           return;
                       }
                       // The tracker gets the label object itself, so this is the last point at
                       // which the IDs matter.
                       tracking.start(poi->second);
                   });
}

void MapTrackingManager::setTrackingRoll(bool roll, std::string const& viewName) {
    post<Tracking>("setTrackingRoll", viewName,
                   [roll](Tracking& tracking) { tracking.setTrackingRoll(roll); });
}

void MapTrackingManager::stopTracking(std::string const& viewName) {
    post<Tracking>("stopTracking", viewName, [](Tracking& tracking) { tracking.stop(); });
}

}  // namespace varmo::bridge
