#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "varmo/app/api/MultitouchNavigationManagerBase.h"

namespace varmo::app::api {

// Turns a map view's gestures into camera motion: one controller per gesture
// family, exactly one of them driving the camera at a time, chosen once per
// frame by priority (zoom, rotation, rotate-zoom, tilt, pan, one-finger
// zoom, tap zoom). The controller of an ended gesture coasts until its
// inertia runs out, a new touch arrives, another gesture takes the camera or
// the camera interface starts a move. A switch per gesture id lets the host
// keep the camera from following single gestures while they are still
// recognised. Render thread only.
class MapMultitouchNavigationManager : public MultitouchNavigationManagerBase {
public:
    MapMultitouchNavigationManager(IAppEngine* engine, view::IRenderView* view);
    ~MapMultitouchNavigationManager() override;

    static std::string const& GetName();
    static std::shared_ptr<MapMultitouchNavigationManager> Get(IAppEngine* engine, view::IRenderView* view);

    // Null for an id without a controller.
    Controller getGestureController(std::int32_t gesture) const;
    bool getEnableFixedCenterPoint(std::int32_t gesture) const;
    void enableFixedCenterPoint(std::int32_t gesture);
    void disableFixedCenterPoint(std::int32_t gesture);

    // Ids outside 0..17 are ignored.
    void enableGesture(std::int32_t gesture);
    void disableGesture(std::int32_t gesture);
    bool isGestureEnabled(std::int32_t gesture) const;

    void onUpdate(base::event::Event const& event) override;

    // The controller following the gesture in progress, and the one released
    // last that may still coast; either may be null.
    Controller const& getActiveController() const { return _activeController; }
    Controller const& getCoastingController() const { return _coastingController; }

protected:
    void _doInitialize() override;
    void _doRelease() override;
    void _doEnable() override;
    void _doDisable() override;

private:
    enum Family : std::size_t { Pan, Zoom, Tilt, Rotation, RotateZoom, OneFingerZoom, TapZoom, FamilyCount };
    using Flags = std::array<bool, FamilyCount>;

    void _startTapZoom();

    Controller _pan;
    Controller _zoom;
    Controller _oneFingerZoom;
    Controller _tapZoom;
    Controller _rotation;
    Controller _rotateZoom;
    Controller _tilt;
    std::int64_t _zoomStartTime = 0;
    std::int64_t _rotationStartTime = 0;
    std::int64_t _tiltStartTime = 0;
    // Touch milliseconds, as pan times are.
    double _panStartTime = 0.0;
    Flags _processing{};
    Flags _previous{};
};

}  // namespace varmo::app::api
