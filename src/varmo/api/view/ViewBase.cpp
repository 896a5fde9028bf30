/*
 * Holds what the concrete views share and works in two directions. Outgoing, a changed rectangle
 * is checked, stored and passed to the subclass's setViewport, and a gesture switch goes to the
 * bridge manager for the view's kind. Incoming, resizeCallback informs a weakly held listener, and
 * the connector entry points have empty bodies here, so a view overrides just those it handles.
 * Camera completions wait in a first-in, first-out queue that the subclass drains as reports
 * arrive.
 */
#include "varmo/api/view/ViewBase.h"

#include "varmo/api/protocol/MapMultitouchNavigationManagerProtocol.h"
#include "varmo/api/protocol/PanoramaManagerProtocol.h"
#include "varmo/api/view/PublicLogger.h"
#include "varmo/api/view/ValueChecks.h"
#include "varmo/platform/MainThread.h"

namespace varmo::sdk {

namespace {

// Protocol supplies both the lookup key, kName, and the type to cast to. The cast gives null for a
// missing manager and for one of another type, so both end in the same warning.
template <class Protocol>
void switchGesture(EngineInterfaceProtocol& engine, bool enable, GestureType type,
                   std::string const& viewName) {
    auto const manager = std::dynamic_pointer_cast<Protocol>(engine.getManagerProtocol(Protocol::kName));
    if (!manager) {
        PublicLogger::logWarn(std::string("The engine interface answers no ") + Protocol::kName);
        return;
    }
    manager->setGestureEnable(enable, type, viewName);
}

}  // namespace

ViewBase::ViewBase(MapType mapType, std::string viewName, platform::Rect viewRect,
                   std::shared_ptr<EngineInterfaceProtocol> engineInterface)
    : viewRect_(viewRect),
      viewName_(std::move(viewName)),
      mapType_(mapType),
      engineInterface_(std::move(engineInterface)) {}

// Completions still queued are dropped uncalled.
ViewBase::~ViewBase() = default;

void ViewBase::setViewRect(platform::Rect rect) {
    if (!platform::MainThread::admits("ViewBase::setViewRect")) {
        return;
    }
    // Compared before raising: after a 0 by 0 request is stored as 1 by 1, a second 0 by 0 request
    // differs from it and is sent again.
    if (rect == viewRect_) {
        return;
    }
    platform::Rect raised = rect;
    if (raised.size.width < 1) {
        raised.size.width = 1;
    }
    if (raised.size.height < 1) {
        raised.size.height = 1;
    }
    // Checked before it is stored: viewRect() is what positions and
    // visibility are computed from, and NaN is never raised.
    if (auto const refused = detail::refusedRect("view rectangle", raised)) {
        detail::warnRefused("setViewRect", *refused);
        return;
    }
    // Stored before the virtual call, so an override of setViewport that reads viewRect() sees the
    // new rectangle.
    viewRect_ = raised;
    setViewport(viewRect_);
}

void ViewBase::setGestureEnable(GestureType type, bool enable) {
    if (!platform::MainThread::admits("ViewBase::setGestureEnable")) {
        return;
    }
    if (!engineInterface_) {
        PublicLogger::logWarn("A view without an engine interface cannot switch gestures");
        return;
    }
    // Any kind other than Map takes the panorama branch, so a new MapType value would land there
    // too.
    if (mapType_ == MapType::Map) {
        switchGesture<MapMultitouchNavigationManagerProtocol>(*engineInterface_, enable, type, viewName_);
    } else {
        switchGesture<PanoramaManagerProtocol>(*engineInterface_, enable, type, viewName_);
    }
}

void ViewBase::resizeCallback() {
    // The view can be its own listener, as a VarmoMap may be, and a strong reference would then
    // keep it alive forever.
    if (auto const listener = onViewResizedDelegate_.lock()) {
        listener->onViewResized();
    }
}

// An empty function is queued as well and uses up one report.
void ViewBase::appendCameraCallback(std::function<void()> completion) {
    cameraCallbacks_.push_back(std::move(completion));
}

void ViewBase::runOldestCameraCallback() {
    if (cameraCallbacks_.empty()) {
        return;
    }
    // Moved out and popped before it runs, so the completion may change the queue. With A and B
    // queued, the first report runs A; if A appends C, the next report still runs B.
    std::function<void()> const completion = std::move(cameraCallbacks_.front());
    cameraCallbacks_.pop_front();
    if (completion) {
        completion();
    }
}

void ViewBase::onViewClicked(std::int64_t, platform::Point) {}
void ViewBase::onTerrainClicked(std::int64_t, std::shared_ptr<MapPoint> const&) {}
void ViewBase::onLabelItem(std::string const&, std::string const&, std::int64_t,
                           std::shared_ptr<MapPoint> const&) {}
void ViewBase::onGuiClicked(std::string const&, std::optional<std::string> const&) {}
void ViewBase::onGui(std::string const&, std::optional<std::string> const&, AnimationState) {}
void ViewBase::onGuiMoveEvent(std::string const&, std::shared_ptr<MapPoint> const&) {}
void ViewBase::onMoveStarted(MoveBy) {}
void ViewBase::onMoveEnded(MoveBy) {}
// Leaves the queue alone: a view that queues completions must override this and call
// runOldestCameraCallback, or they never run.
void ViewBase::onCameraCallback(bool) {}
void ViewBase::onFocusChanged(bool, std::shared_ptr<MapPoint> const&) {}
void ViewBase::onZoneCreated(std::string const&, std::string const&, std::string const&, std::string const&,
                             std::vector<std::string> const&, ZoneLinkInfoMap const&) {}
void ViewBase::onZoneRemoved(std::string const&, std::string const&, std::string const&, std::string const&,
                             std::vector<std::string> const&) {}
void ViewBase::onMarginUpdated() {}
void ViewBase::onPoisRemoved(std::string const&, std::vector<std::string> const&) {}
void ViewBase::onDrawnAndIdle() {}
void ViewBase::onViewInfoChanged() {}
void ViewBase::onViewInfoChangeFailure() {}
void ViewBase::onWayscopeRequestResultReceived(std::string const&, std::shared_ptr<MapPoint> const&,
                                               std::vector<std::string> const&,
                                               std::vector<std::string> const&) {}
void ViewBase::onPanoramaUpdated(std::string const&) {}
void ViewBase::onNoResult() {}
void ViewBase::onRequestFailed() {}
void ViewBase::onInvalidRequest() {}

}  // namespace varmo::sdk
