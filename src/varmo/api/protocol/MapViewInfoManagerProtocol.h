#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "varmo/api/protocol/ManagerProtocol.h"
#include "varmo/platform/Geometry.h"

namespace varmo::sdk {

class ViewBase;

/// The view-level requests of a map view: its view-information document,
/// visibility, refresh, viewport in points and margins. Changes are posted
/// and run in a later frame; reads answer at once.
class MapViewInfoManagerProtocol : public ManagerProtocol {
public:
    static constexpr char kName[] = "MapViewInfoManagerProtocol";

    /// The name last applied through changeViewInfo, none before.
    virtual std::optional<std::string> getViewInfoName(std::string const& viewName) const = 0;
    virtual void changeViewInfo(std::string const& appName, std::string const& viewInfoName,
                                std::string const& viewName, bool dev) = 0;
    virtual void setVisible(bool visible, std::string const& viewName) = 0;
    virtual bool isVisible(std::string const& viewName) const = 0;
    virtual void forceRefresh(std::string const& viewName) = 0;
    virtual bool isFocused(std::string const& viewName) const = 0;
    /// `view` is told through resizeCallback once the viewport is applied,
    /// while it lives.
    virtual void setViewport(std::string const& viewName, platform::Rect rect, bool keepLevel,
                             std::weak_ptr<ViewBase> view) = 0;
    /// `view` is told through onMarginUpdated once the margins are applied,
    /// while it lives.
    virtual void setVirtualViewport(platform::EdgeInsets insets, std::weak_ptr<ViewBase> view,
                                    std::string const& viewName) = 0;
    virtual void showOverlay(std::string const& overlay, std::string const& viewName) = 0;
    virtual void hideOverlay(std::string const& overlay, std::string const& viewName) = 0;
    virtual std::int64_t getMinLevel(std::string const& viewName) const = 0;
    virtual std::int64_t getMaxLevel(std::string const& viewName) const = 0;
    virtual std::int64_t getCameraMinLevel(std::string const& viewName) const = 0;
};

}  // namespace varmo::sdk
