#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "varmo/app/api/ApiManagerBase.h"
#include "varmo/app/api/IApiManager.h"
#include "varmo/app/input/touch/TouchTypes.h"

namespace varmo::app::input::touch {
class ITouchEventManager;
}
namespace varmo::app::api::controller {
class INodeController;
}
namespace varmo::scene::node::camera {
class ICamera;
}
namespace varmo::scene::terrain {
class ITerrain;
}

namespace varmo::app::api {

// "panorama_camera_navigation_manager": hands a panorama view's camera to
// the sphere controller of the gesture in progress, once per frame, by
// priority: pan (5), then pinch zoom (7), then double tap (1, only when
// built with it). The controller of an ended gesture coasts until its
// inertia runs out, a first touch arrives, another gesture takes the camera
// or the camera manager starts a move (code 17). A switch per gesture id
// keeps the camera from following single gestures. Render thread only.
class PanoramaMultitouchNavigationManager : public ApiManagerBase<IApiManager> {
public:
    using Controller = std::shared_ptr<controller::INodeController>;
    using GestureType = input::touch::GestureType;

    PanoramaMultitouchNavigationManager(IAppEngine* engine, view::IRenderView* view, bool withDoubleTap);
    ~PanoramaMultitouchNavigationManager() override;

    static std::string const& GetName();
    static std::shared_ptr<PanoramaMultitouchNavigationManager> Get(IAppEngine* engine, view::IRenderView* view);

    // Ids outside 0..17 (they come from the host) are ignored.
    void enableGesture(GestureType const& gesture);
    void disableGesture(GestureType const& gesture);
    bool isGestureEnabled(GestureType gesture) const;
    void enableAllGestures();
    void disableAllGestures();

    // Null for a gesture without a controller.
    Controller getGestureController(GestureType gesture) const;
    // Ends the coasting controller's inertia, with its end event.
    void stopAccelation();

    // The controller following the gesture in progress, and the one released
    // last that may still coast; either may be null.
    Controller const& getCurrentController() const { return _currentController; }
    Controller const& getAccelatingController() const { return _accelatingController; }

    void onUpdate(base::event::Event const& event);
    void onBeginCamera(base::event::Event const& event);

protected:
    void _doInitialize() override;
    void _doRelease() override;
    void _doEnable() override;
    void _doDisable() override;

private:
    void _setController(Controller const& controller);
    bool _active(GestureType gesture);

    input::touch::GestureSwitches _gestureEnabled;
    std::shared_ptr<scene::terrain::ITerrain> _terrain;
    std::shared_ptr<scene::node::camera::ICamera> _camera;
    base::event::EventListenerPtr _updateListener;
    base::event::EventListenerPtr _beginCameraListener;
    std::shared_ptr<input::touch::ITouchEventManager> _touchEventManager;
    std::shared_ptr<base::event::IEventDispatcher> _cameraDispatcher;
    Controller _panController;
    Controller _zoomController;
    Controller _currentController;
    Controller _accelatingController;
    Controller _doubleTapController;
    bool _withDoubleTap;
    bool _panActive = false;
    bool _zoomActive = false;
    bool _doubleTapActive = false;
    bool _prevPanActive = false;
    bool _prevZoomActive = false;
    bool _prevDoubleTapActive = false;
    std::unordered_map<std::int32_t, Controller> _controllers;
};

}  // namespace varmo::app::api
