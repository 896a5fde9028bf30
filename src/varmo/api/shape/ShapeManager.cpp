/*
 * Owns the shape layers and shape animators of one view and forwards style sets to the engine
 * bridge. Layers are kept by id in shapeLayers_, and each new one is given the map and the bridge
 * so that it can send its own messages. The manager's own messages pass through send, which does
 * nothing without a bridge or a living view; local bookkeeping goes on regardless. Style sets are
 * checked and sent but not stored. After dispose the view is forgotten, so no further message
 * leaves the manager.
 */
#include "varmo/api/shape/ShapeManager.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "varmo/api/protocol/EngineInterfaceProtocol.h"
#include "varmo/api/protocol/MapVectorShapeManagerProtocol.h"
#include "varmo/api/shape/ShapeLayer.h"
#include "varmo/api/shape/ShapeStyles.h"
#include "varmo/api/view/PublicLogger.h"
#include "varmo/api/view/ValueChecks.h"
#include "varmo/api/view/VarmoMap.h"
#include "varmo/platform/MainThread.h"

namespace varmo::sdk {

namespace {

// These overloads let one generic lambda serve both style sets: the entry's type picks the
// function. Polygon entries report a width of 0, polyline entries their body width.
std::uint64_t lineWidthOf(PerLevelPolygonStyle const&) {
    return 0;
}

std::uint64_t lineWidthOf(PerLevelPolylineStyle const& entry) {
    return entry.bodyWidth();
}

}  // namespace

// The view is held weakly, so the manager does not keep it alive; the bridge is shared and may be
// null.
ShapeManager::ShapeManager(std::weak_ptr<ViewBase> view,
                           std::shared_ptr<MapVectorShapeManagerProtocol> manager)
    : view_(std::move(view)), manager_(std::move(manager)) {}

std::shared_ptr<ShapeManager> ShapeManager::create(std::weak_ptr<ViewBase> view,
                                                   EngineInterfaceProtocol& engineInterface) {
    // A bridge without shapes leaves the manager working locally rather
    // than refusing the whole map view.
    return detail::Creation<ShapeManager>::make(
        std::move(view), optionalManager<MapVectorShapeManagerProtocol>(engineInterface));
}

// Locks the view for the length of the call, so it cannot vanish while the functor uses its name.
// Unlike the layer's version it returns nothing, so callers here cannot tell a sent message from a
// dropped one.
template <class Send>
void ShapeManager::send(Send&& send) const {
    if (!manager_) {
        return;
    }
    if (auto const view = view_.lock()) {
        std::forward<Send>(send)(*manager_, view->viewName());
    }
}

void ShapeManager::addPolygonStyleSet(std::shared_ptr<PolygonStyleSet> const& styleSet) {
    if (!platform::MainThread::admits("ShapeManager::addPolygonStyleSet")) {
        return;
    }
    // A null set is ignored without a warning, unlike a refused one, which is logged below.
    if (!styleSet) {
        return;
    }
    // The whole set is checked before anything is sent. One refusal stops all of it, so the bridge
    // does not receive part of a style set.
    if (auto const refused =
            detail::refusedStyleSetWidths(*styleSet, [](auto const& entry) { return lineWidthOf(entry); })) {
        detail::warnRefused("addPolygonStyleSet", *refused);
        return;
    }
    send([&](MapVectorShapeManagerProtocol& bridge, std::string const& viewName) {
        bridge.createPolygonStyleSet(styleSet->styles(), styleSet->styleSetID(), viewName);
    });
}

void ShapeManager::addPolylineStyleSet(std::shared_ptr<PolylineStyleSet> const& styleSet) {
    if (!platform::MainThread::admits("ShapeManager::addPolylineStyleSet")) {
        return;
    }
    if (!styleSet) {
        return;
    }
    if (auto const refused =
            detail::refusedStyleSetWidths(*styleSet, [](auto const& entry) { return lineWidthOf(entry); })) {
        detail::warnRefused("addPolylineStyleSet", *refused);
        return;
    }
    // Differs from the polygon case in the cap type, which belongs to the set as a whole and
    // crosses the bridge as an integer.
    send([&](MapVectorShapeManagerProtocol& bridge, std::string const& viewName) {
        bridge.createPolylineStyleSet(styleSet->styles(), styleSet->styleSetID(),
                                      static_cast<std::int64_t>(styleSet->capType()), viewName);
    });
}

std::shared_ptr<ShapeLayer> ShapeManager::addShapeLayer(std::string const& layerID, std::int64_t zOrder,
                                                        ShapeLayerPassType passType) {
    if (!platform::MainThread::admits("ShapeManager::addShapeLayer")) {
        return nullptr;
    }
    // Asking for an existing id returns the existing layer with a warning. The zOrder and passType
    // of the second call are then ignored.
    if (auto const found = shapeLayers_.find(layerID); found != shapeLayers_.end()) {
        PublicLogger::logWarn("ShapeLayer " + layerID + " already exists.");
        return found->second;
    }
    auto layer = ShapeLayer::create(layerID, zOrder);
    shapeLayers_.emplace(layerID, layer);
    // If the view is gone or is not a VarmoMap, the cast yields null and the layer gets no map. It
    // then works locally but sends nothing.
    layer->setMap(std::dynamic_pointer_cast<VarmoMap>(view_.lock()));
    layer->setManager(manager_);
    // The create message goes out before the layer is returned, so the caller cannot send shapes
    // for a layer the bridge has not been told of.
    send([&](MapVectorShapeManagerProtocol& bridge, std::string const& viewName) {
        bridge.createShapeLayer(layerID, static_cast<std::int32_t>(zOrder),
                                static_cast<std::int64_t>(passType), viewName);
    });
    return layer;
}

std::shared_ptr<ShapeLayer> ShapeManager::getShapeLayer(std::string const& layerID) const {
    if (!platform::MainThread::admits("ShapeManager::getShapeLayer")) {
        return {};
    }
    auto const found = shapeLayers_.find(layerID);
    return found == shapeLayers_.end() ? nullptr : found->second;
}

void ShapeManager::removeShapeLayer(std::string const& layerID) {
    if (!platform::MainThread::admits("ShapeManager::removeShapeLayer")) {
        return;
    }
    auto const found = shapeLayers_.find(layerID);
    if (found == shapeLayers_.end()) {
        return;
    }
    // Callers may still hold this layer, so erasing it from the map is not enough. It is emptied
    // and loses its map, after which its own send does nothing.
    found->second->removeAllItems();
    found->second->setMap({});
    shapeLayers_.erase(found);
    send([&](MapVectorShapeManagerProtocol& bridge, std::string const& viewName) {
        bridge.removeShapeLayer(layerID, viewName);
    });
}

std::shared_ptr<ShapeAnimator> ShapeManager::addShapeAnimator(
    std::string const& animatorID, std::shared_ptr<ShapeAnimationEffect> const& effect) {
    if (!platform::MainThread::admits("ShapeManager::addShapeAnimator")) {
        return {};
    }
    // The store is given the locked view and a raw bridge pointer for this call; either can be
    // null.
    return shapeAnimators_.add(animatorID, effect, view_.lock(), manager_.get());
}

void ShapeManager::removeShapeAnimator(std::string const& animatorID) {
    if (!platform::MainThread::admits("ShapeManager::removeShapeAnimator")) {
        return;
    }
    shapeAnimators_.remove(animatorID, view_.lock(), manager_.get());
}

void ShapeManager::clearAllShapeAnimators() {
    if (!platform::MainThread::admits("ShapeManager::clearAllShapeAnimators")) {
        return;
    }
    shapeAnimators_.clearAll(view_.lock(), manager_.get());
}

std::shared_ptr<ShapeAnimator> ShapeManager::getShapeAnimator(std::string const& animatorID) const {
    if (!platform::MainThread::admits("ShapeManager::getShapeAnimator")) {
        return {};
    }
    return shapeAnimators_.find(animatorID);
}

// Sends nothing to the bridge. Layers lose their map before they are emptied, so handles still
// held by callers fall silent. Resetting view_ comes last and silences the manager itself,
// although manager_ is kept.
void ShapeManager::dispose() {
    for (auto const& [id, layer] : shapeLayers_) {
        layer->setMap({});
        layer->removeAllItems();
    }
    shapeLayers_.clear();
    shapeAnimators_.forget();
    view_.reset();
}

}  // namespace varmo::sdk
