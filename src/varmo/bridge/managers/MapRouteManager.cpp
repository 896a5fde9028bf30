/*
 * Carries the host's route requests to the engine: style sets, layers, and the routes on them.
 * Changes are posted as commands that find their layer, route and style by ID when they run, so a
 * style set or layer has to be registered before the command that uses it runs. Route segments are
 * converted during the host's call, while style sets are converted inside their command. Getters
 * ask the engine directly and fall back to false, 0 or null when the layer or route is not found.
 * Segments point to styles, and style levels to patterns, by position, so the conversions must
 * keep those positions.
 */
#include "varmo/bridge/managers/MapRouteManager.h"

#include <utility>

#include "varmo/api/route/RouteSegment.h"
#include "varmo/api/route/RouteStyle.h"
#include "varmo/app/api/MapRouteManager.h"
#include "varmo/app/api/route/IRoute.h"
#include "varmo/app/api/route/IRouteLayer.h"
#include "varmo/app/api/route/style/IRouteStyle.h"
#include "varmo/bridge/EngineInterface.h"
#include "varmo/bridge/managers/ShapeDataConverter.h"
#include "varmo/bridge/managers/StyleLookups.h"

namespace varmo::bridge {

namespace route = app::api::route;
namespace route_style = app::api::route::style;
using EngineRoutes = app::api::MapRouteManager;
using EngineRouteLayer = route::IRouteLayer;

namespace {

// A command on the layer an ID names (the manager's stand-in layer for an
// unknown one).
template <class Step>
auto onRouteLayer(std::string layerID, Step step) {
    // Mutable so that step is not const and may be a closure that changes its own captures. Both
    // values are moved in, because the command outlives the call that builds it.
    return [layerID = std::move(layerID), step = std::move(step)](EngineRoutes& manager) mutable {
        // Without a layer the step is skipped altogether, including a completion it may hold.
        if (auto const layer = manager.getLayer(layerID)) {
            step(*layer);
        }
    };
}

// A command on each listed route of a layer, in list order.
template <class Step>
auto onRoutes(std::vector<std::string> routeIDs, std::string layerID, Step step) {
    // This closure is not mutable, so step is const inside it and needs a const call operator; a
    // mutable lambda passed to onRoutes would not compile.
    return onRouteLayer(std::move(layerID), [routeIDs = std::move(routeIDs), step](EngineRouteLayer& layer) {
        for (auto const& id : routeIDs) {
            // An ID without a route is passed over and the loop goes on: for a, x, b with x
            // unknown, the step runs on a and then on b.
            if (auto const found = layer.getRoute(id)) {
                step(*found);
            }
        }
    });
}

// Returns a record in every case, even for a null host pattern, so that the caller can keep one
// record per list position.
route_style::PatternData patternOf(MapAppModule const* module, sdk::RoutePattern const* host,
                                   std::string const& viewName) {
    route_style::PatternData record;
    if (host == nullptr) {
        return record;
    }
    // A missing pattern image is converted all the same: the module logs it
    // and answers the view's placeholder.
    if (module != nullptr) {
        record.pattern = module->getImageData(host->pattern(), viewName);
    }
    record.distance = host->distance();
    // A symbol is optional, so unlike the pattern image a missing one is not sent to the module:
    // the record keeps its start value instead of receiving a placeholder.
    if (module != nullptr && host->symbol()) {
        record.symbol = module->getImageData(host->symbol(), viewName);
    }
    record.pinStart = host->pinStart();
    record.pinEnd = host->pinEnd();
    return record;
}

// Converts one zoom-level entry. A colour the host left out keeps the record's start value, while
// the widths and the pattern index are copied unconditionally.
route_style::RouteStyleData levelOf(sdk::PerLevelRouteStyle const& host) {
    route_style::RouteStyleData record;
    record.level = ShapeDataConverter::low32(host.level());
    if (host.color()) {
        record.color = EngineInterface::uiColorToNative(*host.color());
    }
    record.width = static_cast<float>(host.width());
    if (host.strokeColor()) {
        record.strokeColor = EngineInterface::uiColorToNative(*host.strokeColor());
    }
    record.strokeWidth = static_cast<float>(host.strokeWidth());
    // A position in the set's pattern list. It is not compared with the length of that list here.
    record.patternIndex = ShapeDataConverter::low32(host.patternIndex());
    return record;
}

}  // namespace

// Conversions.

std::vector<route::RoutePointsData> MapRouteManager::getRoutePointsData(RouteSegments const& segments) {
    std::vector<route::RoutePointsData> records;
    records.reserve(segments.size());
    for (auto const& segment : segments) {
        // Null segments are dropped, so three segments with a null in the middle give two records.
        // This is harmless to styling, since each record carries its own style index and nothing
        // refers to a segment by position.
        if (!segment) {
            continue;
        }
        records.push_back({ShapeDataConverter::getMapVertices(segment->points()),
                           ShapeDataConverter::styleIndex31(segment->styleIndex())});
    }
    return records;
}

// Keeps list positions: a null pattern becomes a default record and a null style an empty level
// list. With styles A, null, C the result has three entries, so a segment with style index 2 still
// gets C. Dropping the null would move C to index 1.
route_style::RouteMultiStyleDatas MapRouteManager::getRouteMultiStyleDatas(MapAppModule const* module,
                                                                           RouteStyles const& styles,
                                                                           RoutePatterns const& patterns,
                                                                           std::string const& styleSetID,
                                                                           std::string const& viewName) {
    route_style::RouteMultiStyleDatas datas;
    datas.id = styleSetID;
    datas.patterns.reserve(patterns.size());
    for (auto const& pattern : patterns) {
        datas.patterns.push_back(patternOf(module, pattern.get(), viewName));
    }
    datas.styles.reserve(styles.size());
    for (auto const& style : styles) {
        // The slot is added before the null test on purpose of position: the continue below then
        // leaves an empty list behind instead of a gap. The reference is used just within this
        // pass, before the next slot is added.
        auto& levels = datas.styles.emplace_back();
        if (!style) {
            continue;
        }
        levels.reserve(style->styles().size());
        for (auto const& level : style->styles()) {
            // A null level can be left out without a slot, since each record states its own level.
            if (level) {
                levels.push_back(levelOf(*level));
            }
        }
    }
    return datas;
}

// Style sets and layers.

void MapRouteManager::createRouteStyleSet(RouteStyles const& styles, RoutePatterns const& patterns,
                                          std::string const& styleSetID, std::string const& viewName) {
    // Weak: the module holds the engine, whose queue holds this command.
    std::weak_ptr<MapAppModule> module = getAppModule();
    post<EngineRoutes>("createRouteStyleSet", viewName,
                       [styles, patterns, styleSetID, viewName, module](EngineRoutes& manager) {
                           // The locked pointer is held until the set is registered, so the raw
                           // pointer passed on stays valid throughout. If the module is already
                           // gone it is null, and the set is still registered, with its pattern
                           // and symbol images left at their start values.
                           auto const held = module.lock();
                           manager.addRouteStyle(
                               getRouteMultiStyleDatas(held.get(), styles, patterns, styleSetID, viewName));
                       });
}

void MapRouteManager::createRouteLayer(std::string const& layerID, std::int64_t zOrder,
                                       std::string const& viewName) {
    post<EngineRoutes>("createRouteLayer", viewName,
                       [layerID, zOrder = ShapeDataConverter::low32(zOrder)](EngineRoutes& manager) {
                           route::RouteLayerData data;
                           data.id = layerID;
                           data.zOrder = zOrder;
                           manager.addLayer(data);
                       });
}

void MapRouteManager::removeRouteLayer(std::string const& layerID, std::string const& viewName) {
    post<EngineRoutes>("removeRouteLayer", viewName,
                       [layerID](EngineRoutes& manager) { manager.removeLayer(layerID); });
}

void MapRouteManager::setLayerVisible(bool visible, std::string const& layerID, std::string const& viewName) {
    post<EngineRoutes>("setLayerVisible", viewName, onRouteLayer(layerID, [visible](EngineRouteLayer& layer) {
                           layer.setVisible(visible);
                       }));
}

bool MapRouteManager::getLayerVisible(std::string const& layerID, std::string const& viewName) {
    // The layer ID is captured by reference, unlike in the posted commands, because the answer is
    // needed before this method returns. A missing layer counts as not visible.
    return read<EngineRoutes>("getLayerVisible", viewName, [&layerID](EngineRoutes& manager) {
        auto const layer = manager.getLayer(layerID);
        return layer && layer->isVisible();
    });
}

// Routes.

void MapRouteManager::createRoute(std::string const& routeID, std::string const& styleID, std::int64_t zOrder,
                                  RouteSegments const& segments, std::string const& layerID,
                                  HostCompletion callback, std::string const& viewName) {
    // Tested first so that a refused call neither converts the segments nor wraps the callback.
    if (!admits("createRoute")) {
        return;
    }
    // The captures are evaluated during the host's call, so the segments are fixed here; the style
    // and the layer are still looked up when the command runs. The lambda is mutable so that the
    // points can be moved out of it.
    post<EngineRoutes>(
        "createRoute", viewName,
        [routeID, styleID, zOrder = ShapeDataConverter::low32(zOrder), points = getRoutePointsData(segments),
         layerID, completion = wrapCompletion(std::move(callback))](EngineRoutes& manager) mutable {
            auto const layer = manager.getLayer(layerID);
            // Leaves before the route is built, so the completion is not handed to the engine in
            // this case.
            if (!layer) {
                return;
            }
            route::RouteData data;
            data.id = routeID;
            data.zOrder = zOrder;
            // The command runs once.
            data.segments = std::move(points);
            data.style = manager.getRouteStyle(styleID);
            // Reads data.segments because points has been moved from by now. The check needs the
            // style set's size: with two styles, the positions 0 and 1 exist.
            warnStyleIndexesOutOfRange("route", routeID, styleID, data.style->getDatas().styles.size(), data.segments,
                                       [](auto const& segment) { return segment.styleIndex; });
            // A taken ID answers the route it names, which is shown as it is.
            if (auto const added = layer->addRoute(data, completion)) {
                added->show();
            }
        });
}

void MapRouteManager::changeRouteStyle(std::string const& styleID, RouteSegments const& segments,
                                       std::string const& routeID, std::string const& layerID,
                                       std::string const& viewName) {
    if (!admits("changeRouteStyle")) {
        return;
    }
    post<EngineRoutes>(
        "changeRouteStyle", viewName,
        [styleID, points = getRoutePointsData(segments), routeID, layerID](EngineRoutes& manager) {
            auto const layer = manager.getLayer(layerID);
            // A missing layer and a missing route end alike in null, and the command then changes
            // nothing, not even looking up the style.
            auto const found = layer ? layer->getRoute(routeID) : nullptr;
            if (found) {
                auto const style = manager.getRouteStyle(styleID);
                // Checks the new segments against the new style set, since both replace the old
                // ones together in the call below.
                warnStyleIndexesOutOfRange("route", routeID, styleID, style->getDatas().styles.size(), points,
                                           [](auto const& segment) { return segment.styleIndex; });
                found->changeDataAndStyle(points, style);
            }
        });
}

void MapRouteManager::removeRoutes(std::vector<std::string> const& routeIDs, std::string const& layerID,
                                   HostCompletion callback, std::string const& viewName) {
    if (!admits("removeRoutes")) {
        return;
    }
    // One completion call per ID: the public route objects count on it.
    post<EngineRoutes>("removeRoutes", viewName,
                       onRouteLayer(layerID, [routeIDs, completion = wrapCompletion(std::move(callback))](
                                                 EngineRouteLayer& layer) {
                           // Three IDs hand the same completion to the layer three times, and an
                           // empty list not at all.
                           for (auto const& id : routeIDs) {
                               layer.removeRoute(id, completion);
                           }
                       }));
}

void MapRouteManager::clearAllRoutes(std::string const& layerID, std::string const& viewName) {
    post<EngineRoutes>("clearAllRoutes", viewName,
                       onRouteLayer(layerID, [](EngineRouteLayer& layer) { layer.clearAllRoutes(); }));
}

void MapRouteManager::showRoutes(std::vector<std::string> const& routeIDs, std::string const& layerID,
                                 std::string const& viewName) {
    post<EngineRoutes>("showRoutes", viewName,
                       onRoutes(routeIDs, layerID, [](route::IRoute& shown) { shown.show(); }));
}

void MapRouteManager::hideRoutes(std::vector<std::string> const& routeIDs, std::string const& layerID,
                                 std::string const& viewName) {
    post<EngineRoutes>("hideRoutes", viewName,
                       onRoutes(routeIDs, layerID, [](route::IRoute& hidden) { hidden.hide(); }));
}

void MapRouteManager::setRouteZOrder(std::string const& routeID, std::int64_t zOrder,
                                     std::string const& layerID, std::string const& viewName) {
    // A list of one ID reuses the layer and route checks of onRoutes; an unknown route is passed
    // over silently.
    post<EngineRoutes>(
        "setRouteZOrder", viewName,
        onRoutes({routeID}, layerID, [zOrder = ShapeDataConverter::low32(zOrder)](route::IRoute& moved) {
            moved.setZOrder(zOrder);
        }));
}

// Shared by the three getters below; operation carries the name of the one that asked. The result
// is null when the layer or the route is missing. By returning a shared pointer it keeps the route
// object alive while the caller reads it.
std::shared_ptr<route::IRoute> MapRouteManager::findRoute(char const* operation, std::string const& routeID,
                                                          std::string const& layerID,
                                                          std::string const& viewName) const {
    return lookup<EngineRoutes>(operation, viewName,
                                [&](EngineRoutes& manager) -> std::shared_ptr<route::IRoute> {
                                    auto const layer = manager.getLayer(layerID);
                                    return layer ? layer->getRoute(routeID) : nullptr;
                                });
}

std::shared_ptr<route::IRoute> MapRouteManager::getRoute(std::string const& routeID,
                                                         std::string const& layerID,
                                                         std::string const& viewName) const {
    return findRoute("getRoute", routeID, layerID, viewName);
}

std::int64_t MapRouteManager::getRouteZOrder(std::string const& routeID, std::string const& layerID,
                                             std::string const& viewName) {
    // A refused call answers 0, which is also a possible z-order. A caller that must tell the two
    // apart can ask getRoute whether the route exists.
    if (!admits("getRouteZOrder")) {
        return {};
    }
    auto const found = findRoute("getRouteZOrder", routeID, layerID, viewName);
    // The engine's value is widened back to the host's 64-bit integer; the braces would reject a
    // narrowing conversion.
    return found ? std::int64_t{found->getZOrder()} : 0;
}

bool MapRouteManager::getRouteIsShow(std::string const& routeID, std::string const& layerID,
                                     std::string const& viewName) {
    if (!admits("getRouteIsShow")) {
        return {};
    }
    auto const found = findRoute("getRouteIsShow", routeID, layerID, viewName);
    // The null test must come first. False stands for a hidden route as well as for one that was
    // not found.
    return found && found->isShow();
}

}  // namespace varmo::bridge
