#pragma once

#include <cstdint>
#include <memory>
#include <utility>

namespace varmo::sdk {

class MapPoint;

/// How a panorama request turns the camera once the panorama is shown. The
/// numbering differs from PanoramaMarkerType: a direction is 2 here.
enum class WayscopeLookAtType : std::int64_t {
    Position = 1,
    PanTilt = 2,
};

/// Where a marker stands in a panorama. A direction is 0 here.
enum class PanoramaMarkerType : std::int64_t {
    PanTilt = 0,
    Position = 1,
};

/// The initial look direction of a panorama request: towards a map point, or
/// along a pan and a tilt (radians). Immutable; a position is the very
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

    double pan() const { return pan_; }
    double tilt() const { return tilt_; }
    std::shared_ptr<MapPoint> const& position() const { return position_; }
    WayscopeLookAtType lookAtType() const { return lookAtType_; }

private:
    WayscopeLookAt(double pan, double tilt, std::shared_ptr<MapPoint> position, WayscopeLookAtType type)
        : pan_(pan), tilt_(tilt), position_(std::move(position)), lookAtType_(type) {}

    double pan_;
    double tilt_;
    std::shared_ptr<MapPoint> position_;
    WayscopeLookAtType lookAtType_;
};

/// A pin shown in a panorama: in a pan and tilt direction (radians) from the
/// panorama's centre, or at a map point. Immutable; a position is the very
/// MapPoint the host gave.
class PanoramaMarker {
public:
    /// Type PanTilt, no position.
    static std::shared_ptr<PanoramaMarker> create(double pan, double tilt);
    /// Type Position, pan and tilt 0.
    static std::shared_ptr<PanoramaMarker> create(std::shared_ptr<MapPoint> position);

    PanoramaMarker(PanoramaMarker const&) = delete;
    PanoramaMarker& operator=(PanoramaMarker const&) = delete;

    PanoramaMarkerType markerType() const { return markerType_; }
    double pan() const { return pan_; }
    double tilt() const { return tilt_; }
    std::shared_ptr<MapPoint> const& position() const { return position_; }

private:
    PanoramaMarker(PanoramaMarkerType type, double pan, double tilt, std::shared_ptr<MapPoint> position)
        : markerType_(type), pan_(pan), tilt_(tilt), position_(std::move(position)) {}

    PanoramaMarkerType markerType_;
    double pan_;
    double tilt_;
    std::shared_ptr<MapPoint> position_;
};

}  // namespace varmo::sdk
