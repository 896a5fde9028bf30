/*
 * Builds the perspective matrices and refreshes both weights from the field of view in the same
 * step, so they match after each build.
 */
#include "varmo/scene/node/camera/lense/PerspectiveLense.h"

#include <cmath>

#include "varmo/math/MathConstants.h"

namespace varmo::scene::node::camera::lense {

// The weights stay 0 until the first build computes them.
PerspectiveLense::PerspectiveLense() : LenseBase(LensePerspective, math::PI / 3.0, 1.2, 0.0, 0.0) {}

void PerspectiveLense::_doBuildTransform() {
    // The tangent takes half the angle, the cosine all of it: 60 degrees gives about 0.577 and
    // 0.5.
    _tanWeight = std::tan(_fov * 0.5);
    _cosWeight = std::cos(_fov);
    if (_useFovY) {
        Matrix4::BuildPerspectiveProjection(&_projection, _fov, _aspectRatio, _near, _far);
    } else {
        Matrix4::BuildPerspectiveProjectionUsingFovX(&_projection, _fov, _aspectRatio, _near, _far);
    }
    _unprojection = _projection.inverseCopy();
}

}  // namespace varmo::scene::node::camera::lense
