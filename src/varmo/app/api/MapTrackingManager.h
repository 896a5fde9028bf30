#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "varmo/app/api/ApiManagerBase.h"
#include "varmo/app/api/IApiManager.h"

namespace varmo::app::api::label {
class IPointLabel;
}

namespace varmo::app::api {

// Keeps a map view's camera on a point label: every frame the camera is
// placed so that the label's ground position lies at the virtual viewport's
// centre, at the camera's height and tilt, optionally turning the map with
// the label. While it tracks, the pinch, rotation, one-finger and tap zooms
// work about the fixed centre, and a pan or rotate gesture pauses the
// tracking until the camera move ends. Render thread only.
class MapTrackingManager : public ApiManagerBase<IApiManager> {
public:
    MapTrackingManager(IAppEngine* engine, view::IRenderView* view);
    ~MapTrackingManager() override;

    static std::string const& GetName();
    static std::shared_ptr<MapTrackingManager> Get(IAppEngine* engine, view::IRenderView* view);

    // Tracks the label from now on, replacing the one tracked before.
    void start(std::shared_ptr<label::IPointLabel> const& label);
    // The label stays referenced until the next start.
    void stop();

    bool isTracking() const { return _tracking; }
    // The map rotation follows the label's orientation.
    void setTrackingRoll(bool roll) { _trackingRoll = roll; }
    bool isTrackingRoll() const { return _trackingRoll; }
    std::shared_ptr<label::IPointLabel> const& getLabel() const { return _label; }

    void onUpdate(base::event::Event const& event);
    void onBeginCamera(base::event::Event const& event);
    void onEndCamera(base::event::Event const& event);

protected:
    void _doInitialize() override;
    void _doRelease() override;
    void _doEnable() override;
    void _doDisable() override;

private:
    // The gestures that work about the fixed centre while tracking, in the
    // order they are switched.
    static constexpr std::array<std::int32_t, 5> kFixedCentreGestures{11, 7, 6, 1, 2};

    void _addEvent();
    void _removeEvent();
    void _enableFixedCenter();
    void _disableFixedCenter();
    void _doTrackingLabel();

    std::shared_ptr<label::IPointLabel> _label;
    base::event::EventListenerPtr _updateListener;
    base::event::EventListenerPtr _beginCameraListener;
    base::event::EventListenerPtr _endCameraListener;
    std::shared_ptr<base::event::IEventDispatcher> _cameraDispatcher;
    bool _tracking = false;
    bool _trackingRoll = false;
    bool _userMoving = false;
    bool _hooked = false;
    // Which fixed centres tracking itself switched on, by the order above.
    std::array<bool, kFixedCentreGestures.size()> _fixedCentreSet{};
};

}  // namespace varmo::app::api
