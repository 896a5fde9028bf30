#pragma once

namespace varmo::sdk {

/// Two values, x then y, e.g. a horizontal and a vertical scale.
struct Vector2 {
    double x = 0.0;
    double y = 0.0;

    bool operator==(Vector2 const&) const = default;
};

/// A point or position of the engine: EPSG:3857 metres, z the height.
struct Vector3 {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;

    bool operator==(Vector3 const&) const = default;
};

/// Three angles in radians. The camera answers (0, tilt, rotation).
struct EulerAngle {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;

    bool operator==(EulerAngle const&) const = default;
};

}  // namespace varmo::sdk
