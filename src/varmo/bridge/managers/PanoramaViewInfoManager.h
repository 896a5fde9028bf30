#pragma once

#include <memory>
#include <string>

#include "varmo/api/protocol/PanoramaViewInfoManagerProtocol.h"
#include "varmo/bridge/APIManager.h"

namespace varmo::bridge {

// A panorama view's view-level settings on their way to the view's engine
// view-information manager: visibility, refresh and the viewport, which
// arrives in points and is applied in pixels of the engine's screen scale
// when the command runs.
class PanoramaViewInfoManager : public sdk::PanoramaViewInfoManagerProtocol, public APIManager {
public:
    explicit PanoramaViewInfoManager(std::shared_ptr<MapAppModule> appModule) : APIManager(std::move(appModule)) {}

    void setVisible(bool visible, std::string const& viewName) override;
    // False for a name that names no panorama view.
    bool isVisible(std::string const& viewName) const override;
    void forceRefresh(std::string const& viewName) override;
    // Each value truncated toward zero and held to the 32-bit range, a pixel
    // width or height of 0 made 1. The "Resize" line is written first; the
    // view is told through resizeCallback only when a viewport was applied,
    // not for a name that names no panorama view.
    void setViewport(std::string const& viewName, platform::Rect rect, std::shared_ptr<sdk::ViewBase> view) override;
};

}  // namespace varmo::bridge
