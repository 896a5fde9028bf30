#include "varmo/api/view/TrackingManager.h"

#include <string>
#include <utility>

#include "varmo/api/label/Poi.h"
#include "varmo/api/protocol/MapTrackingManagerProtocol.h"
#include "varmo/api/view/ViewBase.h"
#include "varmo/platform/MainThread.h"

namespace varmo::sdk {

TrackingManager::TrackingManager(std::weak_ptr<ViewBase> view,
                                 std::shared_ptr<MapTrackingManagerProtocol> manager)
    : view_(std::move(view)), manager_(std::move(manager)) {}

std::shared_ptr<TrackingManager> TrackingManager::create(std::weak_ptr<ViewBase> view,
                                                         EngineInterfaceProtocol& engineInterface) {
    return detail::Creation<TrackingManager>::make(
        std::move(view), requireManager<MapTrackingManagerProtocol>(engineInterface));
}

void TrackingManager::startTrackingPoi(std::shared_ptr<Poi> const& poi) {
    if (!platform::MainThread::admits("TrackingManager::startTrackingPoi")) {
        return;
    }
    if (isTracking_ || !poi) {
        return;
    }
    auto const view = view_.lock();
    if (!view) {
        return;
    }
    manager_->startTrackingPoi(poi->itemID(), poi->layerID(), view->viewName());
    isTracking_ = true;
}

void TrackingManager::stopTracking() {
    if (!platform::MainThread::admits("TrackingManager::stopTracking")) {
        return;
    }
    if (!isTracking_) {
        return;
    }
    auto const view = view_.lock();
    if (!view) {
        return;
    }
    manager_->stopTracking(view->viewName());
    isTracking_ = false;
}

void TrackingManager::setTrackingRoll(bool roll) {
    if (!platform::MainThread::admits("TrackingManager::setTrackingRoll")) {
        return;
    }
    isTrackingRoll_ = roll;
    if (auto const view = view_.lock()) {
        manager_->setTrackingRoll(roll, view->viewName());
    }
}

}  // namespace varmo::sdk
