#pragma once

namespace varmo::sdk {

/// Two values, x then y, e.g. a horizontal and a vertical scale.
struct Vector2 {
    /// The first value (horizontal).
    double x = 0.0;
    /// The second value (vertical).
    double y = 0.0;

    /// Exact comparison, member by member.
    bool operator==(Vector2 const&) const = default;
};

/// A point or position of the engine: EPSG:3857 metres, z the height.
struct Vector3 {
    /// Metres east of the EPSG:3857 origin.
    double x = 0.0;
    /// Metres north of the EPSG:3857 origin.
    double y = 0.0;
    /// Metres above the ground plane.
    double z = 0.0;

    /// Exact comparison, member by member.
    bool operator==(Vector3 const&) const = default;
};

/// Three angles in radians. The camera answers (0, tilt, rotation).
struct EulerAngle {
    /// The first angle: 0 from the camera; a panorama view answers its pan
    /// here.
    double x = 0.0;
    /// The second angle: the tilt.
    double y = 0.0;
    /// The third angle: the camera's rotation about the vertical axis; 0
    /// from a panorama view.
    double z = 0.0;

    /// Exact comparison, member by member.
    bool operator==(EulerAngle const&) const = default;
};

}  // namespace varmo::sdk
