#pragma once

#include <cstdint>

namespace varmo::sdk {

/// The easing curve of an animation step. Any raw value is representable; its
/// low 32 bits reach the engine unchanged.
enum class InterpolationMethodType : std::int64_t {
    Linear = 0,
    QuadraticEaseIn = 1,
    QuadraticEaseOut = 2,
    QuadraticEaseInOut = 3,
    CubicEaseIn = 4,
    CubicEaseOut = 5,
    CubicEaseInOut = 6,
    QuarticEaseIn = 7,
    QuarticEaseOut = 8,
    QuarticEaseInOut = 9,
    QuinticEaseIn = 10,
    QuinticEaseOut = 11,
    QuinticEaseInOut = 12,
    SineEaseIn = 13,
    SineEaseOut = 14,
    SineEaseInOut = 15,
};

/// Length and easing of one animation step; passed by value.
struct AnimationInterpolation {
    /// Milliseconds.
    std::uint32_t duration = 0;
    /// The easing curve; Linear at first.
    InterpolationMethodType method = InterpolationMethodType::Linear;

    /// Exact comparison, member by member.
    bool operator==(AnimationInterpolation const&) const = default;
};

}  // namespace varmo::sdk
