#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "varmo/api/protocol/MapViewInfoManagerProtocol.h"
#include "varmo/base/toolkit/RectangleT.h"
#include "varmo/bridge/APIManager.h"
#include "varmo/math/algebra/Vector2T.h"

namespace varmo::bridge {

// A map view's view-level requests on their way to the view's engine
// view-information manager: rectangles and insets arrive in points and are
// applied in pixels of the engine's screen scale when the task runs.
class MapViewInfoManager : public sdk::MapViewInfoManagerProtocol, public APIManager {
public:
    using Rectangle = base::toolkit::RectangleT<int>;
    using Center = math::algebra::Vector2T<double, double>;

    explicit MapViewInfoManager(std::shared_ptr<MapAppModule> appModule);
    ~MapViewInfoManager() override;

    // Reads the names recorded by the change tasks that have run; no check.
    std::optional<std::string> getViewInfoName(std::string const& viewName) const override;
    // The name is recorded once the task ran, also when the engine found it
    // equal to the current one and rebuilt nothing.
    void changeViewInfo(std::string const& appName, std::string const& viewInfoName, std::string const& viewName,
                        bool dev) override;
    void setVisible(bool visible, std::string const& viewName) override;
    bool isVisible(std::string const& viewName) const override;
    void forceRefresh(std::string const& viewName) override;
    bool isFocused(std::string const& viewName) const override;
    // Truncated toward zero, a pixel width or height of 0 made 1. A running
    // camera animation is stopped either way; with keepLevel the camera
    // stays at the same relative height inside its level.
    void setViewport(std::string const& viewName, platform::Rect rect, bool keepLevel,
                     std::weak_ptr<sdk::ViewBase> view) override;
    void setVirtualViewport(platform::EdgeInsets insets, std::weak_ptr<sdk::ViewBase> view,
                            std::string const& viewName) override;
    void showOverlay(std::string const& overlay, std::string const& viewName) override;
    void hideOverlay(std::string const& overlay, std::string const& viewName) override;
    std::int64_t getMinLevel(std::string const& viewName) const override;
    std::int64_t getMaxLevel(std::string const& viewName) const override;
    std::int64_t getCameraMinLevel(std::string const& viewName) const override;

    Rectangle getViewport(std::string const& viewName) const;
    Rectangle getVirtualViewport(std::string const& viewName) const;
    Center getVirtualViewportCenter(std::string const& viewName) const;
    // Views get no tile grid of their own: without one this logs and does
    // nothing.
    void setShowTileGrid(bool show, std::string const& viewName);

    // Where a camera at relative position t inside a level (0 at the
    // level's lower bound h1, 1 at its upper bound h0) lands between the
    // level's new bounds: t is held to (0, 1], so the height stays inside
    // the level even for a camera outside the levels' range.
    static double heightInLevel(double oldHeight, double h0, double h1, double newH0, double newH1);

private:
    // Shared with the change tasks still waiting for their frame.
    std::shared_ptr<std::map<std::string, std::string>> _viewInfoNames;
};

}  // namespace varmo::bridge
