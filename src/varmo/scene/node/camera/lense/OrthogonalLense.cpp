/*
 * Builds an orthographic projection sized by the camera's absolute height, so the visible extent
 * grows as the camera rises.
 */
#include "varmo/scene/node/camera/lense/OrthogonalLense.h"

#include "varmo/math/MathConstants.h"
#include "varmo/math/algebra/Vector4T.h"
#include "varmo/scene/node/camera/ICamera.h"

namespace varmo::scene::node::camera::lense {

OrthogonalLense::OrthogonalLense(ICamera const& camera)
    : LenseBase(LenseOrthogonal, math::PI_OVER_4, 4.0 / 3.0, 0.5, 1.0), _camera(camera) {}

// Does not consult _dirty: the camera can change height without any setter marking the lens. The
// result is therefore always true.
bool OrthogonalLense::buildTransform() {
    _doBuildTransform();
    _dirty = false;
    return true;
}

void OrthogonalLense::setFov(double) {
    _tanWeight = 0.5;
    _cosWeight = 1.0;
}

OrthogonalLense::Vector3 OrthogonalLense::unproject(Vector3 const& v) const {
    math::algebra::Vector4T<double, double> const r =
        _unprojection * math::algebra::Vector4T<double, double>(v, 0.0);
    return {r.x, r.y, r.z};
}

void OrthogonalLense::_doBuildTransform() {
    double const h = _camera.getAbsolutePosition().z;
    if (_useFovY) {
        // At height 100 and aspect 1.5 the volume is 150 by 100, matching 2 x 100 x 0.5 = 100.
        Matrix4::BuildOrthogonalProjection(&_projection, _aspectRatio * h, h, _near, _far);
    } else {
        Matrix4::BuildOrthogonalProjection(&_projection, h, _aspectRatio * h, _near, _far);
    }
    _unprojection = _projection.inverseCopy();
}

}  // namespace varmo::scene::node::camera::lense
