#pragma once

#include <memory>
#include <string>

#include "varmo/app/api/MultitouchNavigationManagerBase.h"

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
class PanoramaMultitouchNavigationManager : public MultitouchNavigationManagerBase {
public:
    PanoramaMultitouchNavigationManager(IAppEngine* engine, view::IRenderView* view, bool withDoubleTap);
    ~PanoramaMultitouchNavigationManager() override;

    static std::string const& GetName();
    static std::shared_ptr<PanoramaMultitouchNavigationManager> Get(IAppEngine* engine, view::IRenderView* view);

    // Ids outside 0..17 (they come from the host) are ignored.
    void enableGesture(GestureType const& gesture);
    void disableGesture(GestureType const& gesture);
    bool isGestureEnabled(GestureType gesture) const;

    // Null for a gesture without a controller.
    Controller getGestureController(GestureType gesture) const;

    // The controller following the gesture in progress, and the one released
    // last that may still coast; either may be null.
    Controller const& getCurrentController() const { return _activeController; }
    Controller const& getAccelatingController() const { return _coastingController; }

    void onUpdate(base::event::Event const& event) override;

protected:
    void _doInitialize() override;
    void _doRelease() override;
    void _doEnable() override;
    void _doDisable() override;

private:
    std::shared_ptr<scene::terrain::ITerrain> _terrain;
    std::shared_ptr<scene::node::camera::ICamera> _camera;
    Controller _panController;
    Controller _zoomController;
    Controller _doubleTapController;
    bool _withDoubleTap;
    bool _panActive = false;
    bool _zoomActive = false;
    bool _doubleTapActive = false;
    bool _prevPanActive = false;
    bool _prevZoomActive = false;
    bool _prevDoubleTapActive = false;
};

}  // namespace varmo::app::api
