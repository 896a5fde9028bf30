#pragma once

#include <cstdint>

#include "varmo/math/algebra/QuaternionT.h"
#include "varmo/math/algebra/Vector2T.h"

namespace varmo::geometry::label {

// Which of scale, rotation and translation a label part's transform applies.
enum class TransformType : std::uint32_t {
    None = 0,
    S = 1,    // scale
    SR = 2,   // scale and rotation
    SRT = 3,  // scale, rotation and translation
    ST = 4,   // scale and translation
    R = 5,    // rotation
    RT = 6,   // rotation and translation
    T = 7,    // translation
};

// How a part's rotation relates to the map.
enum class OrientationMethod : std::uint32_t {
    // Combined with the camera roll: the part turns with the map.
    FollowMap = 0,
    // Relative to the screen.
    Screen = 1,
    // As FollowMap, but turned a further half turn whenever it would read
    // upside down.
    FollowMapUpright = 2,
};

struct TransformInfo {
    TransformType type = TransformType::None;
    OrientationMethod orientation = OrientationMethod::Screen;
};

// The transform of one label part.
struct TransformData {
    TransformInfo info;
    // Screen pixels, not scaled.
    math::algebra::Vector2T<float, float> translation{0.0f, 0.0f};
    math::algebra::Vector2T<float, float> scale{1.0f, 1.0f};
    // About the view axis for screen parts.
    math::algebra::QuaternionT<float, float> rotation = math::algebra::QuaternionT<float, float>::Identity();
};

}  // namespace varmo::geometry::label
