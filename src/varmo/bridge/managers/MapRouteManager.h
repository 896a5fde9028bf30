#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "varmo/api/protocol/MapRouteManagerProtocol.h"
#include "varmo/app/api/route/RouteData.h"
#include "varmo/app/api/route/style/RouteStyleData.h"
#include "varmo/bridge/APIManager.h"

namespace varmo::app::api::route {
class IRoute;
}

namespace varmo::bridge {

// The routes of a map view: route style sets, route layers and their routes,
// posted to the view's engine route manager; the getters read the engine's
// routes at once. Unknown layer, route and style-set IDs reach the engine's
// stand-ins (a layer that is never drawn, an inert route, the default look).
// Keeps nothing of its own; one serves every view of an engine. A view
// without a route manager is skipped with a warning, and its getters answer
// false and 0.
class MapRouteManager final : public sdk::MapRouteManagerProtocol, public APIManager {
public:
    using APIManager::APIManager;
    // The host's block (both bases name their own completion type).
    using HostCompletion = std::function<void()>;

    // The styles and patterns are read, and the pattern images converted for
    // the view, when the command runs.
    void createRouteStyleSet(RouteStyles const& styles, RoutePatterns const& patterns,
                             std::string const& styleSetID, std::string const& viewName) override;

    // A taken ID keeps its layer and that layer's z-order.
    void createRouteLayer(std::string const& layerID, std::int64_t zOrder,
                          std::string const& viewName) override;
    void removeRouteLayer(std::string const& layerID, std::string const& viewName) override;
    void setLayerVisible(bool visible, std::string const& layerID, std::string const& viewName) override;
    bool getLayerVisible(std::string const& layerID, std::string const& viewName) override;

    // The segments are converted at the call.
    void createRoute(std::string const& routeID, std::string const& styleID, std::int64_t zOrder,
                     RouteSegments const& segments, std::string const& layerID, HostCompletion callback,
                     std::string const& viewName) override;
    void changeRouteStyle(std::string const& styleID, RouteSegments const& segments,
                          std::string const& routeID, std::string const& layerID,
                          std::string const& viewName) override;
    // The completion runs inside the command, once per ID.
    void removeRoutes(std::vector<std::string> const& routeIDs, std::string const& layerID,
                      HostCompletion callback, std::string const& viewName) override;
    void clearAllRoutes(std::string const& layerID, std::string const& viewName) override;
    void showRoutes(std::vector<std::string> const& routeIDs, std::string const& layerID,
                    std::string const& viewName) override;
    void hideRoutes(std::vector<std::string> const& routeIDs, std::string const& layerID,
                    std::string const& viewName) override;
    void setRouteZOrder(std::string const& routeID, std::int64_t zOrder, std::string const& layerID,
                        std::string const& viewName) override;
    // Sign-extended from the engine's 32 bits.
    std::int64_t getRouteZOrder(std::string const& routeID, std::string const& layerID,
                                std::string const& viewName) override;
    bool getRouteIsShow(std::string const& routeID, std::string const& layerID,
                        std::string const& viewName) override;

    // The bridge's own lookup behind its getters, without the initialisation
    // check: the engine's route (its stand-in for an unknown layer or ID);
    // null without an engine, the view or its route manager.
    std::shared_ptr<app::api::route::IRoute> getRoute(std::string const& routeID, std::string const& layerID,
                                                      std::string const& viewName) const;

    // The segments as engine records: points in EPSG:3857 metres in the
    // host's order, the style index's low 32 bits. Null segments and null
    // points are left out.
    static std::vector<app::api::route::RoutePointsData> getRoutePointsData(RouteSegments const& segments);
    // The style set as the engine's record: patterns first, each image
    // converted for the view by `module` (a missing pattern image becomes
    // the view's placeholder, a missing symbol stays empty, no image at all
    // without a module), then one inner list per style. A null style gives
    // an empty list and a null pattern a record without images, so that
    // indices keep naming the same entries; null per-level entries are left
    // out. A missing colour keeps the record's default.
    static app::api::route::style::RouteMultiStyleDatas getRouteMultiStyleDatas(MapAppModule const* module,
                                                                                RouteStyles const& styles,
                                                                                RoutePatterns const& patterns,
                                                                                std::string const& styleSetID,
                                                                                std::string const& viewName);

private:
    std::shared_ptr<app::api::route::IRoute> findRoute(char const* operation, std::string const& routeID,
                                                       std::string const& layerID,
                                                       std::string const& viewName) const;
};

}  // namespace varmo::bridge
