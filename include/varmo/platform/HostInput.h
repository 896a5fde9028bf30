#pragma once

#include <cstdint>
#include <vector>

#include "varmo/platform/Geometry.h"

namespace varmo::platform {

/// A touch's phase, numbered as the host's touch sets number them.
enum class TouchPhase : int { Began = 0, Moved = 1, Stationary = 2, Ended = 3, Cancelled = 4 };

/// One finger, or the mouse's left button, on a window.
struct HostTouch {
    /// Stable from the touch's first event to its last; never reused for
    /// another contact by the adapter that gave it.
    std::uint64_t id = 0;
    /// What this contact did in the event.
    TouchPhase phase = TouchPhase::Began;
    /// Window coordinates in points.
    Point position;
    /// Seconds of std::chrono::steady_clock (from its epoch) at the touch's
    /// latest change: the clock the engine times taps and flings by.
    double timestamp = 0.0;

    /// Exact comparison, member by member.
    bool operator==(HostTouch const&) const = default;
};

/// One touch callback: the touches that changed, all in `phase` (began,
/// moved, ended or cancelled), and every touch on the window at that moment,
/// the changed ones included; the others are stationary.
struct TouchEvent {
    TouchPhase phase = TouchPhase::Began;  ///< The phase of every touch in `touches`.
    std::vector<HostTouch> touches;        ///< The touches that changed.
    std::vector<HostTouch> allTouches;     ///< Every touch on the window, the changed ones included.
};

/// Indirect input, reported the way the three gesture recognisers of a
/// touch screen report theirs.
enum class RecognizerKind { Pan, Pinch, Rotation };
/// Where a recognised gesture is: its first report, a change, its end, or
/// its cancellation by the host.
enum class RecognizerState { Began, Changed, Ended, Cancelled };

/// One report of a recognised gesture (a touchpad's or a mouse wheel's, for
/// example), in window points; which fields count depends on `kind`.
struct RecognizerEvent {
    RecognizerKind kind = RecognizerKind::Pan;       ///< Which gesture.
    RecognizerState state = RecognizerState::Began;  ///< Where the gesture is.
    /// Pan: the distance moved since the gesture began, in points.
    Point translation;
    /// Pan: points per second. Pinch and rotation: x holds the scale or the
    /// radians per second, y is 0.
    Point velocity;
    /// Pinch: the scale since the gesture began, 1 at no change.
    double scale = 1.0;
    /// Rotation: radians since the gesture began, clockwise on the screen.
    double rotation = 0.0;
    /// The pointer, in window points.
    Point location;
};

}  // namespace varmo::platform
