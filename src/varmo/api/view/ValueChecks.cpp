#include "varmo/api/view/ValueChecks.h"

#include <cmath>
#include <cstdio>

#include "varmo/api/view/CameraValues.h"
#include "varmo/api/view/MapPoint.h"
#include "varmo/api/view/PublicLogger.h"

namespace varmo::sdk::detail {

namespace {

// The deepest level a camera update may name.
constexpr std::int64_t kDeepestLevel = 30;
// The level limit of an area update that limits nothing.
constexpr std::int64_t kNoLevelLimit = -1;

std::string number(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

std::optional<std::string> refusedLevel(char const* what, std::int64_t level) {
    if (level >= 0 && level <= kDeepestLevel) {
        return std::nullopt;
    }
    return std::string(what) + " " + std::to_string(level) + " (0 to " + std::to_string(kDeepestLevel) +
           " wanted)";
}

std::optional<std::string> refusedPosition(CameraPosition const& position) {
    if (auto bad = refusedPoint("target", position.targetPoint().get())) {
        return bad;
    }
    if (position.byLevel()) {
        if (auto bad = refusedLevel("level", position.zoomLevel())) {
            return bad;
        }
    } else if (auto bad = refusedPositive("height", position.height())) {
        return bad;
    }
    if (auto bad = refusedFinite("rotation", position.rotation())) {
        return bad;
    }
    return refusedFinite("tilt", position.tilt());
}

}  // namespace

std::optional<std::string> refusedPoint(char const* what, MapPoint const* point) {
    if (point == nullptr || !point->hasWgsCoord()) {
        return std::nullopt;
    }
    GeoCoordinate const wgs = point->wgsCoord();
    bool const sound = std::isfinite(wgs.longitude) && std::isfinite(wgs.latitude) &&
                       std::fabs(wgs.longitude) <= 180.0 && std::fabs(wgs.latitude) <= 90.0;
    if (sound) {
        return std::nullopt;
    }
    return std::string(what) + " (" + number(wgs.longitude) + ", " + number(wgs.latitude) +
           ") (longitude -180 to 180 and latitude -90 to 90 wanted)";
}

std::optional<std::string> refusedCameraUpdate(CameraUpdate const* update) {
    // An update the bridge cannot turn into a move would never report its
    // end, and completions are matched to ends by order.
    if (update == nullptr) {
        return "no update";
    }
    switch (update->type()) {
        case CameraUpdateType::Position:
        case CameraUpdateType::Orientation:
            if (!update->cameraPosition()) {
                return "the update has no position";
            }
            return refusedPosition(*update->cameraPosition());
        case CameraUpdateType::Transform:
            if (!update->cameraTransform()) {
                return "the update has no transform";
            }
            for (auto const& transform = *update->cameraTransform();
                 auto const& [what, value] :
                 {std::pair<char const*, double>{"longitude delta", transform.deltaPos().deltaLon},
                  {"latitude delta", transform.deltaPos().deltaLat},
                  {"height delta", transform.deltaHeight()},
                  {"rotation delta", transform.deltaRotation()},
                  {"tilt delta", transform.deltaTilt()}}) {
                if (auto bad = refusedFinite(what, value)) {
                    return bad;
                }
            }
            return std::nullopt;
        case CameraUpdateType::Area:
            if (!update->area()) {
                return "the update has no area";
            }
            if (auto bad = refusedPoint("south-west corner", update->area()->southWest().get())) {
                return bad;
            }
            if (auto bad = refusedPoint("north-east corner", update->area()->northEast().get())) {
                return bad;
            }
            // -1 is the one "no limit"; any other value is a level.
            if (std::int64_t const limit = update->levelLimit();
                limit != kNoLevelLimit && (limit < 0 || limit > kDeepestLevel)) {
                return "level limit " + std::to_string(limit) + " (0 to " + std::to_string(kDeepestLevel) +
                       ", or -1 for none, wanted)";
            }
            return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::string> refusedAnimation(CameraAnimationOptions const& options) {
    if (options.durationInMillis <= kLongestAnimationMillis) {
        return std::nullopt;
    }
    return "duration " + std::to_string(options.durationInMillis) + " ms (at most " +
           std::to_string(kLongestAnimationMillis) + " wanted)";
}

std::optional<std::string> refusedMargins(platform::EdgeInsets const& insets, platform::Size const& viewSize) {
    for (auto const& [what, value] : {std::pair<char const*, double>{"top margin", insets.top},
                                      {"left margin", insets.left},
                                      {"bottom margin", insets.bottom},
                                      {"right margin", insets.right}}) {
        if (auto bad = refusedNotNegative(what, value)) {
            return bad;
        }
    }
    if (viewSize.width > 0.0 && insets.left + insets.right >= viewSize.width) {
        return "left and right margins " + number(insets.left) + " + " + number(insets.right) +
               " (less than the view's width " + number(viewSize.width) + " wanted)";
    }
    if (viewSize.height > 0.0 && insets.top + insets.bottom >= viewSize.height) {
        return "top and bottom margins " + number(insets.top) + " + " + number(insets.bottom) +
               " (less than the view's height " + number(viewSize.height) + " wanted)";
    }
    return std::nullopt;
}

std::optional<std::string> refusedRect(char const* what, platform::Rect const& rect) {
    bool const sound = std::isfinite(rect.origin.x) && std::isfinite(rect.origin.y) &&
                       std::isfinite(rect.size.width) && std::isfinite(rect.size.height) && rect.size.width > 0.0 &&
                       rect.size.height > 0.0;
    if (sound) {
        return std::nullopt;
    }
    return std::string(what) + " (" + number(rect.origin.x) + ", " + number(rect.origin.y) + ", " +
           number(rect.size.width) + " x " + number(rect.size.height) + ") (finite, sides above 0 wanted)";
}

std::optional<std::string> refusedFinite(char const* what, double value) {
    if (std::isfinite(value)) {
        return std::nullopt;
    }
    return std::string(what) + " " + number(value);
}

std::optional<std::string> refusedRequiredPoint(char const* what, MapPoint const* point) {
    if (point == nullptr || !point->hasWgsCoord()) {
        return std::string(what) + " missing";
    }
    return refusedPoint(what, point);
}

std::optional<std::string> refusedPath(char const* what, std::vector<std::shared_ptr<MapPoint>> const& path) {
    for (std::size_t i = 0; i < path.size(); ++i) {
        std::string const name = std::string(what) + " point " + std::to_string(i);
        if (auto bad = refusedPoint(name.c_str(), path[i].get())) {
            return bad;
        }
    }
    return std::nullopt;
}

std::optional<std::string> refusedGeometryPath(std::string const& what,
                                               std::vector<std::shared_ptr<MapPoint>> const& path) {
    for (std::size_t i = 0; i < path.size(); ++i) {
        std::string const name = what + " point " + std::to_string(i);
        if (auto bad = refusedRequiredPoint(name.c_str(), path[i].get())) {
            return bad;
        }
    }
    return std::nullopt;
}

std::optional<std::string> refusedOffsets(std::string const& what, std::vector<platform::Point> const& offsets,
                                          double baseLatitude) {
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        platform::Point const offset = offsets[i];
        // Written so that NaN fails each comparison.
        bool const sound = std::fabs(offset.x) <= 360.0 && std::fabs(baseLatitude + offset.y) <= 90.0;
        if (!sound) {
            return what + " point " + std::to_string(i) + " (" + number(offset.x) + ", " + number(offset.y) +
                   ") (east -360 to 360 and a latitude from the base's " + number(baseLatitude) +
                   " within -90 to 90 wanted)";
        }
    }
    return std::nullopt;
}

std::optional<std::string> refusedFinitePoint(char const* what, platform::Point const& point) {
    if (std::isfinite(point.x) && std::isfinite(point.y)) {
        return std::nullopt;
    }
    return std::string(what) + " (" + number(point.x) + ", " + number(point.y) + ") (finite wanted)";
}

std::optional<std::string> refusedPositive(char const* what, double value) {
    if (std::isfinite(value) && value > 0.0) {
        return std::nullopt;
    }
    return std::string(what) + " " + number(value) + " (finite and above 0 wanted)";
}

std::optional<std::string> refusedNotNegative(char const* what, double value) {
    if (std::isfinite(value) && value >= 0.0) {
        return std::nullopt;
    }
    return std::string(what) + " " + number(value) + " (finite and not negative wanted)";
}

std::string signedText(std::uint64_t value) {
    // A conversion of a NaN or an infinity to a 64-bit integer gives the
    // one value no finite size computed by a host comes near.
    if (value == std::uint64_t{1} << 63) {
        return "nan";
    }
    return std::to_string(static_cast<std::int64_t>(value));
}

std::optional<std::string> refusedCount(char const* what, std::uint64_t value, std::uint64_t most) {
    if (value <= most) {
        return std::nullopt;
    }
    return std::string(what) + " " + signedText(value) + " (0 to " + std::to_string(most) + " wanted)";
}

std::optional<std::string> refusedUnsigned(char const* what, std::uint64_t value, std::uint64_t most) {
    if (value <= most) {
        return std::nullopt;
    }
    return std::string(what) + " " + std::to_string(value) + " (0 to " + std::to_string(most) + " wanted)";
}

void setCount(std::uint64_t& target, std::uint64_t value, char const* operation, char const* what) {
    if (auto const bad = refusedCount(what, value)) {
        warnRefused(operation, *bad);
        return;
    }
    target = value;
}

std::optional<std::string> refusedItemDuration(std::uint64_t millis) {
    if (millis <= kLongestItemAnimationMillis) {
        return std::nullopt;
    }
    return "duration " + signedText(millis) + " ms (0 to " + std::to_string(kLongestItemAnimationMillis) +
           " wanted)";
}

std::optional<std::string> refusedLineWidths(std::string const& what, std::uint64_t width, std::uint64_t strokeWidth) {
    // Compared without forming width + 2 x stroke, which could wrap.
    if (width <= kWidestLine && strokeWidth <= (kWidestLine - width) / 2) {
        return std::nullopt;
    }
    return what + ": width " + signedText(width) + " and stroke width " + signedText(strokeWidth) +
           " (not negative, width + 2 x stroke width at most " + std::to_string(kWidestLine) + " wanted)";
}

void warnRefused(char const* operation, std::string const& reason) {
    PublicLogger::logWarn(std::string(operation) + " refused: " + reason);
}

}  // namespace varmo::sdk::detail
