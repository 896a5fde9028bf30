#pragma once

#include <array>
#include <memory>
#include <string>

#include "varmo/app/api/ApiManagerBase.h"
#include "varmo/app/api/IApiManager.h"
#include "varmo/base/event/Event.h"
#include "varmo/base/toolkit/RectangleT.h"
#include "varmo/math/algebra/Vector2T.h"

namespace varmo::app::api {

// The view-wide attributes of a panorama view: its virtual viewport and the
// margins inside it, the centre of the margined viewport, the camera's tilt
// limits and the save-data switch. Registered under the name of the map
// view's global attributes, so that code looking them up by name finds these
// on a panorama view. Every enable resets them to the view's viewport, a
// margin of ten points on each side and tilts 0 to 54 degrees. Listeners
// hear event 0 when the save-data mode changes. Render thread.
class PanoramaGlobalAttributeManager : public ApiManagerBase<IApiManager> {
public:
    using Rectangle = base::toolkit::RectangleT<int>;
    using Vector2 = math::algebra::Vector2T<double, double>;

    static constexpr unsigned int kEventSaveDataModeChanged = 0;

    PanoramaGlobalAttributeManager(IAppEngine* engine, view::IRenderView* view);

    static std::string const& GetName();
    static std::shared_ptr<PanoramaGlobalAttributeManager> Get(IAppEngine* engine, view::IRenderView* view);

    // In screen coordinates; kept relative to the view's viewport origin.
    void setVirtualViewport(Rectangle const& rectangle);
    // Pixels inside the virtual viewport.
    void setViewportMargin(int left, int right, int top, int bottom);
    Rectangle const& getVirtualViewport() const { return _virtualViewport; }
    Rectangle const& getViewportWithMargin() const { return _viewportWithMargin; }
    Vector2 const& getVirtualViewportCenter() const { return _virtualViewportCenter; }

    void setSaveDataMode(bool on);
    bool getSaveDataMode() const { return _saveDataMode; }

    // Radians, stored in single precision.
    double getMaxTilt() const { return _maxTilt; }
    void setMaxTilt(double tilt) { _maxTilt = static_cast<float>(tilt); }
    double getMinTilt() const { return _minTilt; }
    void setMinTilt(double tilt) { _minTilt = static_cast<float>(tilt); }

protected:
    void _doInitialize() override;
    void _doRelease() override;
    void _doEnable() override;
    void _doDisable() override {}

private:
    // The view's viewport with its origin at (0, 0).
    Rectangle _localViewport() const;
    void _recompute();

    // Left, right, top, bottom.
    std::array<int, 4> _margins{0, 0, 0, 0};
    Rectangle _viewportWithMargin{0, 0, 0, 0};
    float _maxTilt = 0.0f;
    float _minTilt = 0.0f;
    Rectangle _virtualViewport{0, 0, 0, 0};
    Vector2 _virtualViewportCenter;
    bool _saveDataMode = false;
    base::event::Event _changeEvent;
    base::event::EventListenerPtr _viewportListener;
};

}  // namespace varmo::app::api
