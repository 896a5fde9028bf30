#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "varmo/api/view/SharedCreation.h"

namespace varmo::sdk {

class MapPoint;

/// How a panorama request turns the camera once the panorama is shown. The
/// numbering differs from PanoramaMarkerType: a direction is 2 here.
enum class WayscopeLookAtType : std::int64_t {
    /// Towards a map point.
    Position = 1,
    /// Along a pan and a tilt.
    PanTilt = 2,
};

/// Where a marker stands in a panorama. A direction is 0 here.
enum class PanoramaMarkerType : std::int64_t {
    /// In a direction from the panorama's centre.
    PanTilt = 0,
    /// At a map point.
    Position = 1,
};

/// The initial look direction of a panorama request: towards a map point, or
/// along a pan and a tilt (radians, as Wayscope::pan and Wayscope::tilt
/// answer them: pan clockwise from north, tilt positive below the horizon).
/// The tilt goes from −π/3 to π/3 (60° up or down), the steepest a drag
/// aims (a drag stops at it, or a few degrees short where its next step
/// would pass it); a tilt beyond is clamped to that limit with one warning
/// naming it.
/// Immutable; a position is the very
/// MapPoint the host gave, so a coordinate the host changes before the
/// request's command runs is the one the engine gets.
class WayscopeLookAt {
public:
    /// Type PanTilt, no position.
    static std::shared_ptr<WayscopeLookAt> create(double pan, double tilt);
    /// Type Position, pan and tilt 0.
    static std::shared_ptr<WayscopeLookAt> create(std::shared_ptr<MapPoint> position);

    WayscopeLookAt(WayscopeLookAt const&) = delete;
    WayscopeLookAt& operator=(WayscopeLookAt const&) = delete;

    /// Radians; 0 for a look-at towards a position.
    double pan() const { return pan_; }
    /// Radians; 0 for a look-at towards a position.
    double tilt() const { return tilt_; }
    /// The very point given; empty for a pan and tilt look-at.
    std::shared_ptr<MapPoint> const& position() const { return position_; }
    /// Which of the two the look-at holds.
    WayscopeLookAtType lookAtType() const { return lookAtType_; }

private:
    friend class detail::Creation<WayscopeLookAt>;
    WayscopeLookAt(double pan, double tilt, std::shared_ptr<MapPoint> position, WayscopeLookAtType type)
        : pan_(pan), tilt_(tilt), position_(std::move(position)), lookAtType_(type) {}

    double pan_;
    double tilt_;
    std::shared_ptr<MapPoint> position_;
    WayscopeLookAtType lookAtType_;
};

/// A pin shown in a panorama: in a pan and tilt direction (radians) from the
/// panorama's centre, or at a map point. Immutable; a position is the very
/// MapPoint the host gave. The engine drops a marker whose values are not
/// finite, with a warning.
class PanoramaMarker {
public:
    /// Type PanTilt, no position.
    static std::shared_ptr<PanoramaMarker> create(double pan, double tilt);
    /// Type Position, pan and tilt 0.
    static std::shared_ptr<PanoramaMarker> create(std::shared_ptr<MapPoint> position);

    PanoramaMarker(PanoramaMarker const&) = delete;
    PanoramaMarker& operator=(PanoramaMarker const&) = delete;

    /// Which of the two the marker holds.
    PanoramaMarkerType markerType() const { return markerType_; }
    /// Radians, as WayscopeLookAt::pan; 0 for a marker at a position.
    double pan() const { return pan_; }
    /// Radians, as WayscopeLookAt::tilt; 0 for a marker at a position.
    double tilt() const { return tilt_; }
    /// The very point given (an empty one stands at longitude 0, latitude 0);
    /// empty for a marker in a direction.
    std::shared_ptr<MapPoint> const& position() const { return position_; }

private:
    friend class detail::Creation<PanoramaMarker>;
    PanoramaMarker(PanoramaMarkerType type, double pan, double tilt, std::shared_ptr<MapPoint> position)
        : markerType_(type), pan_(pan), tilt_(tilt), position_(std::move(position)) {}

    PanoramaMarkerType markerType_;
    double pan_;
    double tilt_;
    std::shared_ptr<MapPoint> position_;
};

}  // namespace varmo::sdk
