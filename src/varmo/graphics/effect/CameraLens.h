#pragma once

#include "varmo/math/algebra/Matrix4T.h"

namespace varmo::graphics::effect {

// What the shader parameters read of the lens of a view's camera for a frame.
struct CameraLens {
    math::algebra::Matrix4T<double, double> projection;
    double fov = 0.0;
    double aspectRatio = 1.0;
    double nearPlane = 0.0;
    double farPlane = 0.0;
    // Whether `fov` is the vertical angle (else the horizontal one).
    bool useFovY = true;
};

}  // namespace varmo::graphics::effect
