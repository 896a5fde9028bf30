#pragma once

namespace varmo::platform {

// Host geometry in points (doubles), the units a host hands to the public API.
// Pixels are points times the screen's scale.

/// A position in points; on a view, x grows to the right and y downwards
/// from the top-left corner.
struct Point {
    double x = 0.0;  ///< Points from the left.
    double y = 0.0;  ///< Points from the top.
    /// Exact comparison, member by member.
    bool operator==(Point const&) const = default;
};

/// An extent in points.
struct Size {
    double width = 0.0;   ///< Points across.
    double height = 0.0;  ///< Points down.
    /// Exact comparison, member by member.
    bool operator==(Size const&) const = default;
};

/// A rectangle in points: its top-left corner and its size.
struct Rect {
    Point origin;  ///< The top-left corner.
    Size size;     ///< Width and height; the API refuses sides not above 0 where it needs an area.
    /// Exact comparison, member by member.
    bool operator==(Rect const&) const = default;
};

/// Distances in points from each edge of a view inwards (a view's margins).
struct EdgeInsets {
    double top = 0.0;     ///< From the top edge.
    double left = 0.0;    ///< From the left edge.
    double bottom = 0.0;  ///< From the bottom edge.
    double right = 0.0;   ///< From the right edge.
    /// Exact comparison, member by member.
    bool operator==(EdgeInsets const&) const = default;
};

}  // namespace varmo::platform
