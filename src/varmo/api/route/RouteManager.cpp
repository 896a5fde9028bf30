/*
 * Holds a view's route layers by ID and passes route style sets and layers on to the route bridge.
 * The bridge is looked up once, in create, and shared with each layer added, so layers send their
 * route messages without coming back here. The view is held weakly; once it is gone, messages are
 * dropped while the local layer table goes on working.
 */
#include "varmo/api/route/RouteManager.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "varmo/api/protocol/EngineInterfaceProtocol.h"
#include "varmo/api/protocol/MapRouteManagerProtocol.h"
#include "varmo/api/route/RouteLayer.h"
#include "varmo/api/route/RouteStyle.h"
#include "varmo/api/view/PublicLogger.h"
#include "varmo/api/view/ValueChecks.h"
#include "varmo/api/view/VarmoMap.h"
#include "varmo/platform/MainThread.h"

namespace varmo::sdk {

RouteManager::RouteManager(std::weak_ptr<ViewBase> view, std::shared_ptr<MapRouteManagerProtocol> manager)
    : view_(std::move(view)), manager_(std::move(manager)) {}

std::shared_ptr<RouteManager> RouteManager::create(std::weak_ptr<ViewBase> view,
                                                   EngineInterfaceProtocol& engineInterface) {
    // A bridge without routes leaves the manager working locally rather
    // than refusing the whole map view.
    return detail::Creation<RouteManager>::make(std::move(view),
                                                optionalManager<MapRouteManagerProtocol>(engineInterface));
}

template <class Send>
void RouteManager::send(Send&& send) const {
    if (!manager_) {
        return;
    }
    if (auto const view = view_.lock()) {
        std::forward<Send>(send)(*manager_, view->viewName());
    }
}

void RouteManager::addRouteStyleSet(std::shared_ptr<RouteStyleSet> const& styleSet) {
    if (!platform::MainThread::admits("RouteManager::addRouteStyleSet")) {
        return;
    }
    if (!styleSet) {
        return;
    }
    // Checked before anything is sent, so one refused width keeps the whole set from the bridge.
    // The lambda hands over the entry's width only, not its stroke width.
    if (auto const refused =
            detail::refusedStyleSetWidths(*styleSet, [](PerLevelRouteStyle const& entry) { return entry.width(); })) {
        detail::warnRefused("addRouteStyleSet", *refused);
        return;
    }
    send([&](MapRouteManagerProtocol& bridge, std::string const& viewName) {
        bridge.createRouteStyleSet(styleSet->styles(), styleSet->patterns(), styleSet->styleSetID(), viewName);
    });
}

std::shared_ptr<RouteLayer> RouteManager::addRouteLayer(std::string const& layerID, std::int64_t zOrder) {
    if (!platform::MainThread::admits("RouteManager::addRouteLayer")) {
        return nullptr;
    }
    // A known ID gives back the layer already there, and the zOrder passed now is ignored.
    if (auto const found = layers_.find(layerID); found != layers_.end()) {
        PublicLogger::logWarn("RouteLayer " + layerID + " already exists.");
        return found->second;
    }
    auto layer = RouteLayer::create(layerID, zOrder);
    layers_.emplace(layerID, layer);
    // The cast gives null for a view that is gone or is not a VarmoMap, and a layer without a map
    // drops its messages. The layer needs both map and manager before its own send does anything.
    layer->setMap(std::dynamic_pointer_cast<VarmoMap>(view_.lock()));
    layer->setManager(manager_);
    send([&](MapRouteManagerProtocol& bridge, std::string const& viewName) {
        bridge.createRouteLayer(layerID, zOrder, viewName);
    });
    return layer;
}

std::shared_ptr<RouteLayer> RouteManager::getRouteLayer(std::string const& layerID) const {
    if (!platform::MainThread::admits("RouteManager::getRouteLayer")) {
        return {};
    }
    auto const found = layers_.find(layerID);
    return found == layers_.end() ? nullptr : found->second;
}

void RouteManager::removeRouteLayer(std::string const& layerID) {
    if (!platform::MainThread::admits("RouteManager::removeRouteLayer")) {
        return;
    }
    auto const found = layers_.find(layerID);
    if (found == layers_.end()) {
        return;
    }
    // A caller may still hold the layer, so it is emptied and cut from the map; its later messages
    // then go nowhere.
    found->second->removeAllItems();
    found->second->setMap({});
    layers_.erase(found);
    send([&](MapRouteManagerProtocol& bridge, std::string const& viewName) {
        bridge.removeRouteLayer(layerID, viewName);
    });
}

// Takes everything down locally without a message to the bridge. Resetting view_ is what stops
// later sends, since manager_ is kept.
void RouteManager::dispose() {
    for (auto const& [id, layer] : layers_) {
        layer->setMap({});
        layer->removeAllItems();
    }
    layers_.clear();
    view_.reset();
}

}  // namespace varmo::sdk
