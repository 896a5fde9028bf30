#pragma once

#include <optional>
#include <string>

#include "varmo/platform/Geometry.h"

namespace varmo::sdk {

class CameraUpdate;
class MapPoint;
struct CameraAnimationOptions;

// The one rule for the values a host passes: a value that is not finite or
// is out of its range is refused where it would reach the engine. The
// operation then does nothing and logs one warning naming the value; a view
// request fails with FailureCode::RefusedValue; a query answers nothing.
// Each check answers the description of the first refused value ("rotation
// nan"), or nothing when every value is sound.
namespace detail {

/// Longest camera animation accepted, in milliseconds (an hour).
inline constexpr unsigned long long kLongestAnimationMillis = 3'600'000;

/// A coordinate is refused when not finite, its longitude outside [-180, 180]
/// or its latitude outside [-90, 90]; a point without a coordinate passes.
std::optional<std::string> refusedPoint(char const* what, MapPoint const* point);
/// Positions, orientations, transforms and areas: points as above, heights
/// finite and above 0, angles and deltas finite, levels within [0, 30].
std::optional<std::string> refusedCameraUpdate(CameraUpdate const* update);
std::optional<std::string> refusedAnimation(CameraAnimationOptions const& options);
/// Each inset finite and not negative; when the view has a size, the insets
/// of a side together smaller than it.
std::optional<std::string> refusedMargins(platform::EdgeInsets const& insets, platform::Size const& viewSize);
/// Origin finite, sides finite and above 0.
std::optional<std::string> refusedRect(char const* what, platform::Rect const& rect);

/// "<operation> refused: <reason>" through the public logger.
void warnRefused(char const* operation, std::string const& reason);

}  // namespace detail
}  // namespace varmo::sdk
