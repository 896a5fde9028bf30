#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "api/RecordingLabelManager.h"
#include "varmo/api/protocol/MapRouteManagerProtocol.h"
#include "varmo/api/route/RouteSegment.h"
#include "varmo/api/route/RouteStyle.h"

namespace varmo::sdk::doubles {

// A route message is recorded as a label message is: its name, each
// argument as text in the message's order (view name last) and the
// addresses of the shared objects among the arguments.
using RouteMessage = LabelMessage;

namespace route_render {

using label_render::render;

inline std::string render(std::shared_ptr<RouteStyle> const& style) {
    return style ? "route style/" + render(static_cast<std::uint64_t>(style->styles().size())) : "null";
}
inline std::string render(std::shared_ptr<RoutePattern> const& pattern) {
    return pattern ? "pattern/" + render(pattern->distance()) : "null";
}
// The style index and the number of points.
inline std::string render(std::shared_ptr<RouteSegment> const& segment) {
    return segment ? "segment/" + render(segment->styleIndex()) + "/" +
                         render(static_cast<std::uint64_t>(segment->points().size()))
                   : "null";
}
// More specialised than the label bridge's list form, so lists of route
// values come here and find the forms above.
template <class T>
std::string render(std::vector<std::shared_ptr<T>> const& list) {
    std::string text = "[";
    for (std::size_t i = 0; i < list.size(); ++i) {
        text += (i == 0 ? "" : ",") + render(list[i]);
    }
    return text + "]";
}

}  // namespace route_render

// A route bridge that records every message and answers its getters with
// the values a test sets.
class RecordingRouteManager : public MapRouteManagerProtocol {
public:
    std::vector<RouteMessage> messages;
    // The completions handed over, in message order: a test runs them as
    // the bridge would once the engine has done the change.
    std::vector<Completion> completions;

    bool layerVisibleAnswer = false;
    std::int64_t zOrderAnswer = 0;
    bool isShowAnswer = false;

    void createRouteStyleSet(RouteStyles const& styles, RoutePatterns const& patterns,
                             std::string const& styleSetID, std::string const& viewName) override {
        record("createRouteStyleSet", styles, patterns, styleSetID, viewName);
    }
    void createRouteLayer(std::string const& layerID, std::int64_t zOrder, std::string const& viewName) override {
        record("createRouteLayer", layerID, zOrder, viewName);
    }
    void removeRouteLayer(std::string const& layerID, std::string const& viewName) override {
        record("removeRouteLayer", layerID, viewName);
    }
    void setLayerVisible(bool visible, std::string const& layerID, std::string const& viewName) override {
        record("setLayerVisible", visible, layerID, viewName);
    }
    bool getLayerVisible(std::string const& layerID, std::string const& viewName) override {
        record("getLayerVisible", layerID, viewName);
        return layerVisibleAnswer;
    }
    void createRoute(std::string const& routeID, std::string const& styleID, std::int64_t zOrder,
                     RouteSegments const& segments, std::string const& layerID, Completion callback,
                     std::string const& viewName) override {
        record("createRoute", routeID, styleID, zOrder, segments, layerID, callback, viewName);
    }
    void changeRouteStyle(std::string const& styleID, RouteSegments const& segments, std::string const& routeID,
                          std::string const& layerID, std::string const& viewName) override {
        record("changeRouteStyle", styleID, segments, routeID, layerID, viewName);
    }
    void removeRoutes(std::vector<std::string> const& routeIDs, std::string const& layerID, Completion callback,
                      std::string const& viewName) override {
        record("removeRoutes", routeIDs, layerID, callback, viewName);
    }
    void clearAllRoutes(std::string const& layerID, std::string const& viewName) override {
        record("clearAllRoutes", layerID, viewName);
    }
    void showRoutes(std::vector<std::string> const& routeIDs, std::string const& layerID,
                    std::string const& viewName) override {
        record("showRoutes", routeIDs, layerID, viewName);
    }
    void hideRoutes(std::vector<std::string> const& routeIDs, std::string const& layerID,
                    std::string const& viewName) override {
        record("hideRoutes", routeIDs, layerID, viewName);
    }
    void setRouteZOrder(std::string const& routeID, std::int64_t zOrder, std::string const& layerID,
                        std::string const& viewName) override {
        record("setRouteZOrder", routeID, zOrder, layerID, viewName);
    }
    std::int64_t getRouteZOrder(std::string const& routeID, std::string const& layerID,
                                std::string const& viewName) override {
        record("getRouteZOrder", routeID, layerID, viewName);
        return zOrderAnswer;
    }
    bool getRouteIsShow(std::string const& routeID, std::string const& layerID,
                        std::string const& viewName) override {
        record("getRouteIsShow", routeID, layerID, viewName);
        return isShowAnswer;
    }

private:
    template <class T>
    void keep(T const&) {}
    void keep(Completion const& completion) { completions.push_back(completion); }

    template <class... Args>
    void record(char const* name, Args const&... args) {
        RouteMessage message{name, {route_render::render(args)...}, {}};
        (label_render::collect(message.objects, args), ...);
        (keep(args), ...);
        messages.push_back(std::move(message));
    }
};

}  // namespace varmo::sdk::doubles
