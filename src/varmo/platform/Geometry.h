#pragma once

namespace varmo::platform {

// Host geometry in points (doubles), the units a host hands to the public API.
// Pixels are points times the screen's scale.

struct Point {
    double x = 0.0;
    double y = 0.0;
    bool operator==(Point const&) const = default;
};

struct Size {
    double width = 0.0;
    double height = 0.0;
    bool operator==(Size const&) const = default;
};

struct Rect {
    Point origin;
    Size size;
    bool operator==(Rect const&) const = default;
};

struct EdgeInsets {
    double top = 0.0;
    double left = 0.0;
    double bottom = 0.0;
    double right = 0.0;
    bool operator==(EdgeInsets const&) const = default;
};

}  // namespace varmo::platform
