#pragma once

#include <string>

#include "varmo/app/api/controller/NodeControllerBase.h"
#include "varmo/view/IRenderView.h"

namespace varmo::app::api::controller {

// The controllers of a panorama view's camera, which stays at the centre of
// the panorama sphere: gestures turn it and change its field of view, never
// move it. As every direct controller, one follows its gesture on every
// post-update (engine event 1) while enabled and coasts on every update
// (engine event 0) while busy; start() and stop() announce the change on the
// view's camera category with the controller's gesture code. Render thread
// only.
class SphereNodeControllerBase : public NodeControllerBase {
public:
    SphereNodeControllerBase(IAppEngine* engine, view::IRenderView* view, input::touch::GestureType gesture,
                             std::string name);
    ~SphereNodeControllerBase() override;

    // The position as given: the sphere's camera is not shifted about a
    // base point.
    Vector3 getCorrectedPosition(Vector3 const& position) const { return position; }

protected:
    // The camera placed inside the panorama limits, with its planes.
    void _correctPosition(Vector3 const& position);
    // The normalised direction of the ray through a screen point, kept as
    // the last ray.
    Vector3 _directionThrough(double x, double y);

    view::IRenderView::Ray _ray;
};

}  // namespace varmo::app::api::controller
