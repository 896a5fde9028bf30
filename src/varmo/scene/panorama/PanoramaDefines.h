#pragma once

#include "varmo/math/MathConstants.h"

namespace varmo::scene::panorama {

// The panorama id that names no panorama; a request with it searches by
// position.
inline constexpr const char* INVALID_PANOID = "0";

// The bounds of the panorama camera's field of view, in radians.
inline constexpr double MAX_FOV = math::DegToRad * 90.0;
inline constexpr double MIN_FOV = math::DegToRad * 30.0;

}  // namespace varmo::scene::panorama
