#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "varmo/app/api/ApiManagerBase.h"
#include "varmo/app/api/IApiManager.h"
#include "varmo/app/event/CameraApplicationEvent.h"
#include "varmo/math/algebra/EulerAngleT.h"
#include "varmo/math/algebra/QuaternionT.h"
#include "varmo/math/algebra/Vector3T.h"

namespace varmo::scene::node::camera {
class ICamera;
}
namespace varmo::app::api::controller {
class ITransformAnimator;
}

namespace varmo::app::api {

// What a view's programmatic camera does the same way, map or panorama: a
// transform animator plays its moves on the scene's camera; each move is
// announced on the view's camera category as start (0) and end (1) with
// event code 17, so that gesture inertia gives way to it; with
// stop-on-gesture, any other camera change that begins while a move plays
// is heard, and the manager gives way to it in turn. Render thread only.
class CameraManagerBase : public ApiManagerBase<IApiManager> {
public:
    using Vector3 = math::algebra::Vector3T<double, double>;
    using EulerAngle = math::algebra::EulerAngleT<double, double>;
    using Quaternion = math::algebra::QuaternionT<double, double>;

    // The event code of a move asked of the camera interface (no gesture).
    static constexpr std::uint32_t kCameraInterfaceCode = 17;
    // Event types on the camera category.
    static constexpr std::uint32_t kEventMoveStart = 0;
    static constexpr std::uint32_t kEventMoveEnd = 1;

    // A manager dropped without release while it animates: neither the
    // animator's stop on its own destruction nor the camera dispatcher may
    // call into it.
    ~CameraManagerBase() override;

    // The animator of the moves, to read how far a move has come.
    std::shared_ptr<controller::ITransformAnimator> const& getAnimator() const { return _animator; }

protected:
    CameraManagerBase(IAppEngine* engine, view::IRenderView* view, std::string const& name, bool stopOnGesture);

    // The animator on the scene's camera, the two listeners and the
    // dispatcher of the view's camera category.
    void _initializeCamera(std::uint32_t cameraCategory);
    // Drops the animator, the listeners and the dispatcher.
    void _releaseCamera();
    // Empty without a view or a scene.
    std::shared_ptr<scene::node::camera::ICamera> _camera() const;
    bool _animatorRunning() const;
    // Sends the record on the camera category with the camera's pose.
    void _dispatch(event::CameraApplicationEvent& record);
    // Plays the animator's keys, hearing their end and, with stop-on-gesture
    // (as it is now), other camera changes that begin.
    void _play();
    // Ends what _play started, with the end event, and drops the keys.
    void _halt();

    // A camera change began on the view's camera category (stop-on-gesture).
    virtual void _onBeginCamera(base::event::Event const& event) = 0;
    // The animator played its last key or was stopped.
    virtual void _onEndAnimation(base::event::Event const& event) = 0;

    std::shared_ptr<controller::ITransformAnimator> _animator;
    event::CameraApplicationEvent _beginEvent;
    event::CameraApplicationEvent _endEvent;
    std::shared_ptr<base::event::IEventDispatcher> _cameraDispatcher;
    bool _stopOnGesture;
    bool _started = false;

private:
    base::event::EventListenerPtr _beginCameraListener;
    base::event::EventListenerPtr _endAnimationListener;
    // Whether the dispatcher holds the begin-camera listener.
    bool _listeningToGestures = false;
};

}  // namespace varmo::app::api
