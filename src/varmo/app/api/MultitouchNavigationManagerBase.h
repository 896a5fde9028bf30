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

namespace varmo::app::api {

// What a view's navigation manager does the same way, map or panorama: once
// per frame (the engine's update) it hands the camera to the controller of
// the gesture in progress; the controller of an ended gesture coasts until
// its inertia runs out, a first touch arrives, another gesture takes the
// camera or the camera manager starts a move (code 17 on the view's camera
// category). A switch per gesture id keeps the camera from following single
// gestures. Render thread only.
class MultitouchNavigationManagerBase : public ApiManagerBase<IApiManager> {
public:
    using Controller = std::shared_ptr<controller::INodeController>;
    using GestureType = input::touch::GestureType;

    // Dropped without release while enabled: neither the engine nor the
    // camera dispatcher may call into a destroyed manager.
    ~MultitouchNavigationManagerBase() override;

    void enableAllGestures();
    void disableAllGestures();

    // Ends the coasting controller's inertia, with its end event.
    void stopAccelation();

    // The frame's choice of controller.
    virtual void onUpdate(base::event::Event const& event) = 0;
    void onBeginCamera(base::event::Event const& event);

protected:
    MultitouchNavigationManagerBase(IAppEngine* engine, view::IRenderView* view, std::string const& name);

    static constexpr std::int32_t _id(GestureType gesture) { return static_cast<std::int32_t>(gesture); }

    // The view's touch manager and the two listeners.
    void _initializeTouches();
    // Hears the engine's update and, with a camera dispatcher, the camera
    // moves that begin.
    void _listen();
    void _stopListening();
    // Drops the touch manager, the listeners, the dispatcher and the
    // controllers (their owners release the ones they made).
    void _releaseNavigation();

    // Whether the frame has touches to read.
    bool _touchesReadable() const;
    // In progress and switched on.
    bool _qualifies(GestureType gesture) const;
    // Null for an id without a controller.
    Controller _controllerOf(std::int32_t gesture) const;
    // The controller takes the camera; a coasting one stops.
    void _setController(Controller const& controller);
    // The active controller's gesture ended: it coasts, or stops when it has
    // no inertia left.
    void _releaseActive();

    std::unordered_map<std::int32_t, Controller> _controllers;
    std::shared_ptr<input::touch::ITouchEventManager> _touchEventManager;
    std::shared_ptr<base::event::IEventDispatcher> _cameraDispatcher;
    // The controller following the gesture in progress, and the one released
    // last that may still coast.
    Controller _activeController;
    Controller _coastingController;
    input::touch::GestureSwitches _gestureEnabled;

private:
    base::event::EventListenerPtr _updateListener;
    base::event::EventListenerPtr _beginCameraListener;
};

}  // namespace varmo::app::api
