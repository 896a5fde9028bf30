#pragma once

#include <memory>
#include <string>

#include "varmo/app/api/ApiManagerBase.h"
#include "varmo/app/api/IApiManager.h"
#include "varmo/base/event/Event.h"

namespace varmo::app::api {

// Map-wide settings of a view that the camera and the 3-D content read: the
// tilt limits, the height scale of three-dimensional content and the
// save-data switch. Listeners hear event 1 on every height-scale change and
// event 2 when the save-data mode changes. Render thread.
class MapGlobalAttributeManager : public ApiManagerBase<IApiManager> {
public:
    static constexpr unsigned int kEventHeightScaleChanged = 1;
    static constexpr unsigned int kEventSaveDataModeChanged = 2;

    MapGlobalAttributeManager(IAppEngine* engine, view::IRenderView* view);

    static std::string const& GetName();
    static std::shared_ptr<MapGlobalAttributeManager> Get(IAppEngine* engine, view::IRenderView* view);

    // Radians, stored in single precision.
    double getMaxTilt() const { return _maxTilt; }
    void setMaxTilt(double tilt) { _maxTilt = static_cast<float>(tilt); }
    double getMinTilt() const { return _minTilt; }
    void setMinTilt(double tilt) { _minTilt = static_cast<float>(tilt); }
    // Multiplies drawn heights (the view's scale parameter) from the next
    // frame on.
    void setMapHeightScale(float scale);
    float getMapHeightScale() const { return _mapHeightScale; }
    void setSaveDataMode(bool on);
    bool getSaveDataMode() const { return _saveDataMode; }

protected:
    void _doInitialize() override;
    void _doRelease() override {}
    void _doEnable() override {}
    void _doDisable() override {}

private:
    float _maxTilt = 0.0f;
    float _minTilt = 0.0f;
    float _mapHeightScale = 1.0f;
    bool _saveDataMode = false;
    base::event::Event _heightScaleEvent;
    base::event::Event _saveDataEvent;
};

}  // namespace varmo::app::api
