/*
 * Passes a host's zone settings for one map view on to the engine's zone bridge. The view is held
 * weakly and the bridge strongly, so this object does not keep the view alive, and its calls
 * quietly do nothing once the view is gone. Each call passes the main-thread check, locks the view
 * and sends the view's name along.
 */
#include "varmo/api/view/ZoneManager.h"

#include <cmath>
#include <utility>

#include "varmo/api/protocol/MapZoneManagerProtocol.h"
#include "varmo/api/view/ViewBase.h"
#include "varmo/platform/MainThread.h"

namespace varmo::sdk {

namespace {

constexpr double kMinScale = 0.1;
constexpr double kMaxScale = 1.0;

}  // namespace

ZoneManager::ZoneManager(std::weak_ptr<ViewBase> view, std::shared_ptr<MapZoneManagerProtocol> manager)
    : view_(std::move(view)), manager_(std::move(manager)) {}

std::shared_ptr<ZoneManager> ZoneManager::create(std::weak_ptr<ViewBase> view,
                                                 EngineInterfaceProtocol& engineInterface) {
    return detail::Creation<ZoneManager>::make(std::move(view),
                                               requireManager<MapZoneManagerProtocol>(engineInterface));
}

// Limits a factor to 0.1 to 1.0: 0.05 becomes 0.1, 0.5 stays and 3.0 becomes 1.0. NaN needs its
// own test, since both comparisons are false for it and it would otherwise pass through unchanged.
double ZoneManager::clampedScale(double factor) {
    if (std::isnan(factor)) {
        return kMaxScale;
    }
    return factor < kMinScale ? kMinScale : (factor > kMaxScale ? kMaxScale : factor);
}

void ZoneManager::setZoneCheckRectScale(std::string const& zoneType, std::int64_t level, Vector2 scale) {
    if (!platform::MainThread::admits("ZoneManager::setZoneCheckRectScale")) {
        return;
    }
    auto const view = view_.lock();
    if (!view) {
        return;
    }
    // The axes are limited separately, so (2.0, 0.5) is sent as (1.0, 0.5) and the ratio between
    // them may change.
    manager_->setZone(zoneType, {clampedScale(scale.x), clampedScale(scale.y)}, level, view->viewName());
}

void ZoneManager::showZoneDetail(std::string const& zoneType, std::string const& zoneId,
                                 std::string const& detailId) {
    if (!platform::MainThread::admits("ZoneManager::showZoneDetail")) {
        return;
    }
    if (auto const view = view_.lock()) {
        manager_->showDetailZone(zoneType, zoneId, detailId, view->viewName());
    }
}

void ZoneManager::hideZoneDetail(std::string const& zoneType) {
    if (!platform::MainThread::admits("ZoneManager::hideZoneDetail")) {
        return;
    }
    if (auto const view = view_.lock()) {
        manager_->hideDetailZone(zoneType, view->viewName());
    }
}

}  // namespace varmo::sdk
