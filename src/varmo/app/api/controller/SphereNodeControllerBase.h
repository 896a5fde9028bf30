#pragma once

#include <memory>
#include <string>

#include "varmo/app/api/controller/NodeControllerBase.h"
#include "varmo/view/IRenderView.h"

namespace varmo::app::api::controller {

// The controllers of a panorama view's camera, which stays at the centre of
// the panorama sphere: gestures turn it and change its field of view, never
// move it. A controller follows its gesture on every post-update (engine
// event 1) while enabled and coasts on every update (engine event 0) while
// busy; start() and stop() announce the change on the view's camera category
// with the controller's gesture code. Render thread only.
class SphereNodeControllerBase : public NodeControllerUiBase, protected CameraControllerState {
public:
    SphereNodeControllerBase(IAppEngine* engine, view::IRenderView* view, input::touch::GestureType gesture,
                             std::string name);
    ~SphereNodeControllerBase() override;

    void startAccelation() override;
    void stopAccelation() override;
    bool canStoppable() const override { return true; }
    bool isBusy() const override { return _busy; }
    void start() override;
    void stop() override;
    void setUsingFixedCenterPoint(bool flag) override { _usingFixedCenterPoint = flag; }
    bool getUsingFixedCenterPoint() const override { return _usingFixedCenterPoint; }

    // The position as given: the sphere's camera is not corrected about a
    // base point.
    Vector3 getCorrectedPosition(Vector3 const& position) const { return position; }

    void onUpdate(base::event::Event const& event);
    void onAccelationUpdate(base::event::Event const& event);

protected:
    void _doInitialize() override;
    void _doRelease() override {}
    void _doEnable() override;
    void _doDisable() override;

    virtual bool _doStartAccelation() = 0;
    virtual void _doStopAccelation() = 0;
    virtual void _doUpdateAccelation() = 0;
    virtual void _initCenterPosition() = 0;
    virtual void _doUpdate() = 0;

    // The camera placed inside the panorama limits, with its planes.
    void _correctPosition(Vector3 const& position);
    // The normalised direction of the ray through a screen point, kept as
    // the last ray.
    Vector3 _directionThrough(double x, double y);

    base::event::EventListenerPtr _updateListener;
    base::event::EventListenerPtr _accelationListener;
    view::IRenderView::Ray _ray;
};

}  // namespace varmo::app::api::controller
