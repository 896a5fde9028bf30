#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "varmo/api/view/SharedCreation.h"

namespace varmo::sdk {

class EngineInterfaceProtocol;
class MapRouteManagerProtocol;
class RouteLayer;
class RouteStyleSet;
class ViewBase;

/// A map view's entry to its routes: route style sets and route layers.
/// Every change is one message to the route bridge with the view name last;
/// the layer table changes at once and is the only local record of which
/// layer answers which ID. Without that bridge, or once the view is gone (or
/// after dispose), the table still changes and nothing is sent. Main thread
/// only.
class RouteManager {
public:
    /// Made by the map view; keeps the view weakly.
    static std::shared_ptr<RouteManager> create(std::weak_ptr<ViewBase> view,
                                                EngineInterfaceProtocol& engineInterface);

    RouteManager(RouteManager const&) = delete;
    RouteManager& operator=(RouteManager const&) = delete;

    /// Sent as it stands, every time (no patterns as none); nothing is kept.
    /// A set with an entry whose width plus twice its stroke width exceeds
    /// 255 points (one byte of the engine's palette) is refused whole with
    /// one warning naming the entry.
    void addRouteStyleSet(std::shared_ptr<RouteStyleSet> const& styleSet);
    /// A held ID warns "RouteLayer <ID> already exists." and answers the held
    /// layer unchanged, sending nothing. Otherwise the new layer is stored,
    /// attached to the view and the bridge, then sent; the engine keeps the
    /// low 32 bits of the drawing order, the layer all of it.
    std::shared_ptr<RouteLayer> addRouteLayer(std::string const& layerID, std::int64_t zOrder);
    /// The layer under the ID; null when none is.
    std::shared_ptr<RouteLayer> getRouteLayer(std::string const& layerID) const;
    /// Empties the layer's table and detaches it from the view, then sends;
    /// an unknown ID does nothing.
    void removeRouteLayer(std::string const& layerID);

    /// When the map view goes: detaches and empties every layer, empties the
    /// table and forgets the view; nothing is sent.
    void dispose();

private:
    friend class detail::Creation<RouteManager>;
    RouteManager(std::weak_ptr<ViewBase> view, std::shared_ptr<MapRouteManagerProtocol> manager);

    template <class Send>
    void send(Send&& send) const;

    std::weak_ptr<ViewBase> view_;
    std::shared_ptr<MapRouteManagerProtocol> manager_;
    std::unordered_map<std::string, std::shared_ptr<RouteLayer>> layers_;
};

}  // namespace varmo::sdk
