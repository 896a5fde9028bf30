#pragma once

#include <memory>
#include <string>

#include "varmo/api/view/ViewBase.h"

namespace varmo::sdk {

// The public object of a map view, as far as the controller and the
// view-level bridges reach it: made by the controller once the engine has
// built the view, resized through the view-information bridge.
class VarmoMap : public ViewBase {
public:
    static std::shared_ptr<VarmoMap> create(std::string viewName, platform::Rect viewRect,
                                            std::shared_ptr<EngineInterfaceProtocol> engineInterface);

    // Whether a resize keeps the camera inside its zoom level; off at first.
    bool keepLevelOnResize() const { return keepLevelOnResize_; }
    void setKeepLevelOnResize(bool keep) { keepLevelOnResize_ = keep; }

    // Posts the viewport in points through the view-information bridge;
    // resizeCallback follows once it is applied.
    void setViewport(platform::Rect rect) override;

protected:
    VarmoMap(std::string viewName, platform::Rect viewRect, std::shared_ptr<EngineInterfaceProtocol> engineInterface);

private:
    bool keepLevelOnResize_ = false;
};

}  // namespace varmo::sdk
