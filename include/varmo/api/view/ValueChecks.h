#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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
/// finite and above 0, angles and deltas finite, levels within [0, 30]. No
/// update, or one without the position, transform or area of its type, is
/// refused too: the bridge could not move for it.
std::optional<std::string> refusedCameraUpdate(CameraUpdate const* update);
std::optional<std::string> refusedAnimation(CameraAnimationOptions const& options);
/// Each inset finite and not negative; when the view has a size, the insets
/// of a side together smaller than it.
std::optional<std::string> refusedMargins(platform::EdgeInsets const& insets, platform::Size const& viewSize);
/// Origin finite, sides finite and above 0.
std::optional<std::string> refusedRect(char const* what, platform::Rect const& rect);

/// Longest animation of a map item (a POI's move or turn, an information
/// window's move), in milliseconds: the engine counts them in 32 bits.
inline constexpr std::uint64_t kLongestItemAnimationMillis = 0xFFFF'FFFFu;
/// Widest line a style may ask for: its width plus twice its stroke width,
/// in points, is one byte of the engine's style palette.
inline constexpr std::uint64_t kWidestLine = 255;

/// A position the operation cannot do without: an empty point or one
/// without a coordinate is refused too, otherwise as refusedPoint.
std::optional<std::string> refusedRequiredPoint(char const* what, MapPoint const* point);
/// Each point of a path as refusedPoint, named "<what> point <i>" (an empty
/// point passes: the bridge skips it with a warning).
std::optional<std::string> refusedPath(char const* what, std::vector<std::shared_ptr<MapPoint>> const& path);
/// Each point of a shape's or a route's geometry as refusedRequiredPoint,
/// named "<what> point <i>": an empty point or one without a coordinate
/// would be dropped or drawn at (0, 0).
std::optional<std::string> refusedGeometryPath(std::string const& what,
                                               std::vector<std::shared_ptr<MapPoint>> const& path);
/// Each offset of a local shape (degrees east and north of its base, at
/// latitude `baseLatitude`), named "<what> point <i>": finite, east within
/// [-360, 360] and the latitude it reaches within [-90, 90].
std::optional<std::string> refusedOffsets(std::string const& what, std::vector<platform::Point> const& offsets,
                                          double baseLatitude);
/// Angles, offsets: finite.
std::optional<std::string> refusedFinite(char const* what, double value);
std::optional<std::string> refusedFinitePoint(char const* what, platform::Point const& point);
/// Heights, ratios: finite and above 0.
std::optional<std::string> refusedPositive(char const* what, double value);
/// Distances and radii: finite and not negative.
std::optional<std::string> refusedNotNegative(char const* what, double value);
/// Largest size, inset, width or count the engine's signed 32-bit fields
/// hold.
inline constexpr std::uint64_t kLargestHostCount = 0x7FFF'FFFFu;
/// Host sizes, widths, counts and intervals are unsigned, so a negative
/// value a host computed arrives wrapped to near 2^64. Refused when above
/// `most`, named as the signed value the host wrote ("width -5 (0 to 255
/// wanted)").
std::optional<std::string> refusedCount(char const* what, std::uint64_t value,
                                        std::uint64_t most = kLargestHostCount);
/// As refusedCount for a value that is unsigned to the host too (a rank):
/// named as the number it is ("rank 9223372036854775808 (0 to … wanted)").
std::optional<std::string> refusedUnsigned(char const* what, std::uint64_t value, std::uint64_t most);
/// Stores `value` in `target` unless refusedCount refuses it; a refusal
/// keeps `target` and warns "<operation> refused: <reason>".
void setCount(std::uint64_t& target, std::uint64_t value, char const* operation, char const* what);
/// The value as the signed number a host that wrote it negative meant;
/// 2^63, what a NaN (or an infinity) a host converted to an integer
/// arrives as, is named "nan".
std::string signedText(std::uint64_t value);
/// An item animation's duration: at most kLongestItemAnimationMillis.
std::optional<std::string> refusedItemDuration(std::uint64_t millis);
/// A line's width plus twice its stroke width at most kWidestLine; `what`
/// names the style entry.
std::optional<std::string> refusedLineWidths(std::string const& what, std::uint64_t width, std::uint64_t strokeWidth);
/// The first entry of a style set (shapes' or routes') refusedLineWidths
/// refuses, named "style <i> level <level>"; `lineWidth` answers an entry's
/// width. Empty styles and entries pass.
template <class StyleSet, class LineWidth>
std::optional<std::string> refusedStyleSetWidths(StyleSet const& styleSet, LineWidth lineWidth) {
    for (std::size_t s = 0; s < styleSet.styles().size(); ++s) {
        auto const& style = styleSet.styles()[s];
        for (std::size_t e = 0; style && e < style->styles().size(); ++e) {
            auto const& entry = style->styles()[e];
            if (!entry) {
                continue;
            }
            std::string const what = "style " + std::to_string(s) + " level " + std::to_string(entry->level());
            if (auto bad = refusedLineWidths(what, lineWidth(*entry), entry->strokeWidth())) {
                return bad;
            }
        }
    }
    return std::nullopt;
}

/// "<operation> refused: <reason>" through the public logger.
void warnRefused(char const* operation, std::string const& reason);

}  // namespace detail
}  // namespace varmo::sdk
