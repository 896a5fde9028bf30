#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "varmo/api/view/Layer.h"
#include "varmo/api/view/SharedCreation.h"

namespace varmo::sdk {

class MapRouteManagerProtocol;
class Route;
class RouteOptions;
class VarmoMap;

/// The host's routes of one engine route layer. Each request is checked and
/// completed here (missing route IDs are generated), the route table changes
/// at once, and a change meant for the engine is one message to the route
/// bridge with the layer ID and the view name last; the engine follows in a
/// later frame. A layer without a bridge, or whose view is gone (or that its
/// manager has let go), keeps its table but sends nothing and calls no
/// completion; its `visible` then reads false. Main thread only.
class RouteLayer final : public Layer {
public:
    /// Receives the new route once the engine holds it, or none; on the
    /// main thread, in a later frame.
    using RouteCallback = std::function<void(std::shared_ptr<Route> const&)>;
    /// Several routes.
    using RouteList = std::vector<std::shared_ptr<Route>>;

    /// Made by the route manager, which then attaches it (setMap,
    /// setManager); a layer made otherwise keeps its routes locally.
    static std::shared_ptr<RouteLayer> create(std::string layerID, std::int64_t zOrder);

    /// Sends one message, then empties the table: the cleared IDs are free
    /// again. The routes keep their view, the counter goes on.
    void clearAllRoutes();
    /// No segment of two points or more warns "Invalid RouteSegment.", a held
    /// explicit ID "Route ID already exists."; either hands none to
    /// `callback` at once and answers none. Otherwise the route (with the
    /// options' ID, or "agr" + layer ID + the next free number) is stored,
    /// then sent with every segment of the options; `callback` gets it once
    /// the engine holds it (none if the route is gone by then).
    std::shared_ptr<Route> addRoute(std::shared_ptr<RouteOptions> const& options, RouteCallback callback = {});
    /// A held ID: clears the route's view, sends, then forgets it. An
    /// unknown ID does nothing and `callback` is never called.
    void removeRoute(std::string const& routeID, std::function<void()> callback = {});
    /// Forgets the held IDs (each once) after clearing their routes' views
    /// and sends them, even none; the bridge calls `callback` once per sent ID.
    void removeRoutes(std::vector<std::string> const& routeIDs, std::function<void()> callback = {});
    /// Send the held IDs in request order, repeats kept, even none.
    ///@{
    void showRoutes(std::vector<std::string> const& routeIDs);
    void hideRoutes(std::vector<std::string> const& routeIDs);
    ///@}
    /// The route under the ID from the local table; null when none is.
    std::shared_ptr<Route> getRoute(std::string const& routeID) const;
    /// In request order, a repeated ID giving its route again; none when no
    /// ID is held.
    std::optional<RouteList> getRoutes(std::vector<std::string> const& routeIDs) const;
    /// Every route in the local table, in no set order.
    RouteList getAllRoutes() const;

    // --- Layer ------------------------------------------------------------
    // Empties the table without a message; the engine keeps the routes and
    // the routes keep their view.
    void removeAllItems() override;
    /// Asked of the bridge at every read.
    bool visible() const override;
    /// Sent to the bridge; nothing happens without a bridge or view.
    void setVisible(bool visible) override;
    /// The ID the layer was made with; never none.
    std::optional<std::string> layerID() const override { return layerID_; }
    /// The stored drawing order among route layers; never none.
    std::optional<std::int64_t> zOrder() const override { return zOrder_; }
    /// Changes only the stored value: the engine layer keeps the drawing
    /// order it was made with.
    void setZOrder(std::int64_t zOrder) override { zOrder_ = zOrder; }

    // --- Attachment, for the route manager -----------------------------------
    /// The route bridge the messages go to; null until set.
    ///@{
    std::shared_ptr<MapRouteManagerProtocol> const& manager() const { return manager_; }
    void setManager(std::shared_ptr<MapRouteManagerProtocol> manager);
    ///@}
    /// Held weakly: the view name of every message is read from it at the
    /// call, and each new route gets it as its view. Null once the view is
    /// gone.
    ///@{
    std::shared_ptr<VarmoMap> map() const { return map_.lock(); }
    void setMap(std::weak_ptr<VarmoMap> map);
    ///@}

private:
    friend class detail::Creation<RouteLayer>;
    RouteLayer(std::string layerID, std::int64_t zOrder);

    /// Runs `send(bridge, viewName)` when the layer has a bridge and its view
    /// lives.
    template <class Send>
    void send(Send&& send) const;
    std::string nextRouteID();

    std::int64_t idNum_ = 0;
    std::string layerID_;
    std::int64_t zOrder_;
    std::unordered_map<std::string, std::shared_ptr<Route>> routes_;
    std::shared_ptr<MapRouteManagerProtocol> manager_;
    std::weak_ptr<VarmoMap> map_;
};

}  // namespace varmo::sdk
