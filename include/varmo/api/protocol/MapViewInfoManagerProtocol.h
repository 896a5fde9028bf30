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
/// and run in a later frame; reads answer at once. Main thread only; every
/// operation but getViewInfoName throws QMInitializeException while the
/// engine is not prepared. A view missing when a command runs skips it with
/// a warning, and a read then answers false or 0.
class MapViewInfoManagerProtocol : public ManagerProtocol {
public:
    /// The name the engine interface answers this protocol under.
    static constexpr char kName[] = "MapViewInfoManagerProtocol";

    /// The name last applied through changeViewInfo (once its command ran),
    /// none before.
    virtual std::optional<std::string> getViewInfoName(std::string const& viewName) const = 0;
    /// Has the view load another view-information document: `appName` and
    /// `viewInfoName` follow the service address. With `dev` the development
    /// address is asked instead, which no public call sets: the request then
    /// fails with an error line.
    virtual void changeViewInfo(std::string const& appName, std::string const& viewInfoName,
                                std::string const& viewName, bool dev) = 0;
    /// Whether the view draws.
    ///@{
    virtual void setVisible(bool visible, std::string const& viewName) = 0;
    virtual bool isVisible(std::string const& viewName) const = 0;
    ///@}
    /// Drops and reloads every map layer of the view.
    virtual void forceRefresh(std::string const& viewName) = 0;
    /// Whether the view's touch handling holds the focus.
    virtual bool isFocused(std::string const& viewName) const = 0;
    /// The view's rectangle in points (pixels: times the screen scale,
    /// truncated, at least 1). Stops any camera move; with `keepLevel` the
    /// camera keeps its place within its level. `view` is told through
    /// resizeCallback once the viewport is applied, while it lives.
    virtual void setViewport(std::string const& viewName, platform::Rect rect, bool keepLevel,
                             std::weak_ptr<ViewBase> view) = 0;
    /// Margins in points that shrink the part of the view the camera centres
    /// on. `view` is told through onMarginUpdated once the margins are
    /// applied, while it lives.
    virtual void setVirtualViewport(platform::EdgeInsets insets, std::weak_ptr<ViewBase> view,
                                    std::string const& viewName) = 0;
    /// Shows or hides the overlay map of that ID from the view's document.
    ///@{
    virtual void showOverlay(std::string const& overlay, std::string const& viewName) = 0;
    virtual void hideOverlay(std::string const& overlay, std::string const& viewName) = 0;
    ///@}
    /// The view's level range from its document, and the lowest level the
    /// camera may take by it; 0 while no document is loaded.
    ///@{
    virtual std::int64_t getMinLevel(std::string const& viewName) const = 0;
    virtual std::int64_t getMaxLevel(std::string const& viewName) const = 0;
    virtual std::int64_t getCameraMinLevel(std::string const& viewName) const = 0;
    ///@}
};

}  // namespace varmo::sdk
