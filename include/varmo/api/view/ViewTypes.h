#pragma once

#include <cstdint>

namespace varmo::sdk {

// Header enumerations of the public API. Any raw value is representable and
// travels to the bridge unchanged; the named constants are the known ones.

/// The kind of a view object.
enum class MapType : std::int64_t {
    Map = 0,
    Panorama = 1,
};

/// The engine's gesture ids.
enum class GestureType : std::int64_t {
    OneFingerSingleTap = 0,
    OneFingerDoubleTap = 1,
    TwoFingerSingleTap = 2,
    TwoFingerDoubleTap = 3,
    LongTap = 4,
    Pan = 5,
    Rotate = 6,
    Zoom = 7,
    Tilt = 8,
    LongTapAndDrag = 9,
    RotateZoom = 10,
    TapAndPan = 11,
    ExclusiveRotateZoomTilt = 12,
    None = 17,
};

/// What moved the camera: the engine's action type, passed on unchanged.
enum class MoveBy : std::int64_t {};

/// The state an animated GUI component reports; any other engine report is
/// Unknown.
enum class AnimationState : std::int64_t {
    Start = 0,
    Stop = 1,
    Pause = 2,
    Resume = 3,
    Unknown = 4,
};

/// How large the map's own POIs are drawn, relative to their design size.
enum class PoiScaleType : std::int64_t {
    Scale1_5x = 0,
    Scale2x = 1,
    Scale2_5x = 2,
    Scale3x = 3,
};

/// The kind of view a view information object describes.
enum class ViewInfoType : std::int64_t {
    Map = 0,
    Panorama = 1,
};

}  // namespace varmo::sdk
