#pragma once

#include <memory>
#include <string>

#include "varmo/app/api/ApiManagerBase.h"
#include "varmo/app/api/IApiManager.h"
#include "varmo/base/functional/Delegate.h"
#include "varmo/math/algebra/EulerAngleT.h"
#include "varmo/math/algebra/QuaternionT.h"

namespace varmo::scene::node {
class INode;
}
namespace varmo::scene::node::camera {
class ICamera;
}

namespace varmo::app::api {

// "wayscope_minimap_camera_sync_manager": keeps a map view bound as the
// panorama view's minimap in step with the panorama camera both ways. The
// minimap centres on the panorama's place with the panorama's heading; the
// panorama camera takes the minimap's heading. Render thread.
class WayscopeMinimapCameraSyncManager : public ApiManagerBase<IApiManager> {
public:
    using EulerAngle = math::algebra::EulerAngleT<double, double>;
    using Quaternion = math::algebra::QuaternionT<double, double>;

    WayscopeMinimapCameraSyncManager(IAppEngine* engine, view::IRenderView* view);

    static std::string const& GetName();
    static std::shared_ptr<WayscopeMinimapCameraSyncManager> Get(IAppEngine* engine, view::IRenderView* view);

    // The view is held weakly through the engine's render views: a view the
    // engine does not list is not bound, and one removed later is unbound at
    // the next camera change. A second bind unbinds the first.
    void bindMinimap(view::IRenderView* view);
    void unbindMinimap();
    // The bound minimap while the engine still lists it; null otherwise.
    std::shared_ptr<view::IRenderView> getMinimap();
    void setSceneLoaded(bool loaded) { _sceneLoaded = loaded; }
    bool isSceneLoaded() const { return _sceneLoaded; }

    // (0, pitch, roll) of the node's absolute orientation through its
    // roll-pitch-yaw angles.
    static EulerAngle getEulerAngleRollPitch(std::shared_ptr<scene::node::INode> const& node);

protected:
    void _doInitialize() override;
    void _doRelease() override;
    void _doEnable() override;
    void _doDisable() override;

private:
    void _onWayscopeCameraUpdate(base::event::Event const& event);
    void _onMinimapCameraUpdate(base::event::Event const& event);
    std::shared_ptr<scene::node::camera::ICamera> _panoramaCamera() const;
    void _listenToMinimap(bool listen);

    std::weak_ptr<view::IRenderView> _minimap;
    // The camera the minimap listener was added to, so it can be removed
    // even after its view is gone.
    std::weak_ptr<scene::node::camera::ICamera> _minimapCamera;
    base::event::EventListenerPtr _panoramaCameraListener;
    base::event::EventListenerPtr _minimapCameraListener;
    bool _panoramaSyncRunning = true;
    bool _minimapSyncRunning = true;
    bool _sceneLoaded = false;
};

}  // namespace varmo::app::api
