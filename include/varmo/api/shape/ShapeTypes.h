#pragma once

#include <cstdint>

namespace varmo::sdk {

// Header enumerations of the shape classes. Any raw value is representable
// and travels to the bridge unchanged; the named constants are the known ones.

/// Which table of a shape layer a bridge message addresses: polygons (local
/// and geographic) or polylines. The bridge takes any value but Polygon for
/// polylines.
enum class ShapeType : std::int64_t {
    Polygon = 0,
    Polyline = 1,
};

/// How the lines of a polyline style set end. The bridge narrows the value to
/// 32 bits and hands it to the engine's line builder as its cap code.
enum class PolylineCapType : std::int64_t {
    /// Capped start; the end closed with the piece drawn where two segments meet.
    JointEnd = 0,
    /// Capped start, square end: what a set gets unless told otherwise.
    Square = 1,
    /// Both ends stop flat at the first and last point.
    Flat = 2,
    /// Capped start, an arrow head at the end (two forms).
    Arrow = 3,
    ArrowSecondForm = 4,
};

/// The render pass that draws a shape layer's shapes. Another value reaches
/// the engine unchanged and draws in no pass.
enum class ShapeLayerPassType : std::int64_t {
    Vector = 0,
    VectorOverlay = 1,
    VectorRoute = 2,
    VectorTop = 3,
};

/// How much of the map's drawing the dimming screen covers: the bridge places
/// the dimming at the drawing order this code stands for, 0 low, 1 higher,
/// anything else above everything (a new dimming screen has 2). The codes
/// carry no names.
enum class DimScreenCover : std::int64_t {};

}  // namespace varmo::sdk
