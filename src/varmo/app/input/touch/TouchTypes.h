#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>

#include "varmo/math/algebra/Vector2T.h"

namespace varmo::app::input::touch {

using TouchPosition = math::algebra::Vector2T<float, float>;

// The id under which gesture states are stored, recognisers are enabled and
// camera controllers are bound. 13 to 16 are the touch-interaction event
// codes (press, end, cancel, drag); tables by gesture id hold 18 entries.
enum class GestureType : std::int32_t {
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
    // Nothing produces it: processing only when a caller sets it.
    RotateZoom = 10,
    TapAndPan = 11,
    // The recogniser that addresses 6, 7 and 8; no state is stored under it.
    ExclusiveRotateZoomTilt = 12,
    None = 17,
};
inline constexpr std::size_t kGestureTableSize = 18;

// One on/off switch per gesture id, all off at first. Ids outside the table
// (they may come from the host) are off and cannot be switched.
class GestureSwitches {
public:
    void set(std::int32_t gesture, bool on) {
        if (_inTable(gesture)) {
            _on[static_cast<std::size_t>(gesture)] = on ? 1 : 0;
        }
    }
    bool isOn(std::int32_t gesture) const {
        return _inTable(gesture) && _on[static_cast<std::size_t>(gesture)] != 0;
    }
    void setAll(bool on) { _on.fill(on ? 1 : 0); }

private:
    static bool _inTable(std::int32_t gesture) {
        return gesture >= 0 && gesture < static_cast<std::int32_t>(kGestureTableSize);
    }
    std::array<std::int32_t, kGestureTableSize> _on{};
};

enum class RecognizerState : std::int32_t {
    Possible = 0,
    Began = 1,
    Changed = 2,
    Ended = 3,
    // Also the result of cancelling, and the state of a gesture never set.
    Failed = 4,
    // A two-finger gesture whose fingers lifted; the reader's clearSucceeded
    // turns it into Ended.
    Succeeded = 5,
};

enum class TouchEventPhase : std::int32_t {
    Began = 0,
    Moved = 1,
    Ended = 2,
    Cancelled = 3,
    // A freshly made touch point.
    Idle = 4,
    // Not a touch phase: a gesture that a recogniser's timer completed.
    Timeout = 5,
};

inline constexpr bool isEndingPhase(TouchEventPhase phase) {
    return phase == TouchEventPhase::Ended || phase == TouchEventPhase::Cancelled;
}
inline constexpr bool isTouchingPhase(TouchEventPhase phase) {
    return phase == TouchEventPhase::Began || phase == TouchEventPhase::Moved;
}
// A recogniser that has begun its gesture and not yet ended it.
inline constexpr bool isStartedState(RecognizerState state) {
    return state == RecognizerState::Began || state == RecognizerState::Changed;
}

// The tap kinds of the tap and long-tap recognisers; equal to gesture ids 0 to 4.
enum class TapType : std::int32_t {
    OneFingerSingleTap = 0,
    OneFingerDoubleTap = 1,
    TwoFingerSingleTap = 2,
    TwoFingerDoubleTap = 3,
    LongTap = 4,
};

// One touch as the receiver keeps it, shared with the recognisers. Positions
// are view-local pixels, times milliseconds.
struct TouchPoint {
    virtual ~TouchPoint() = default;

    TouchEventPhase phase = TouchEventPhase::Idle;
    TouchPosition position{-1.0f, -1.0f};
    std::int32_t id = -1;
    double time = 0.0;
    double beginTime = 0.0;
};

// The touches of a view by id, iterated in ascending id.
using TouchPointMap = std::map<std::int32_t, std::shared_ptr<TouchPoint>>;

// One tap location of a tap recogniser.
struct TapPoint {
    bool used = false;
    // -1 after a reset; a new tap point leaves it to the recogniser.
    std::int32_t touchId = -1;
    std::int16_t tapCount = 0;
    TouchPosition position{0.0f, 0.0f};
};
inline constexpr std::size_t kTapPointCount = 10;
using TapPoints = std::array<TapPoint, kTapPointCount>;

// When the last pan ended (recogniser-manager milliseconds) and how far, in
// pixels, it travelled.
struct GestureInfo {
    double panEndTime = 0.0;
    double panDistance = 0.0;
};

inline constexpr std::size_t kTapPositionCount = 17;

// The gesture measurements the recognisers write and the consumers poll.
// Pan times are touch milliseconds; the other times are steady-clock
// nanoseconds, and every getter answers milliseconds.
struct EventInfo {
    std::int32_t writeCount = 0;
    TouchPosition touchCenter{-1.0f, -1.0f};
    TouchPosition panStart{-1.0f, -1.0f};
    TouchPosition panDelta{-1.0f, -1.0f};
    double panTime = 0.0;
    double panPrevTime = 0.0;
    double panStartTime = 0.0;
    // When the pan's finger lifted; before it lifts, the start time.
    double panLiftTime = 0.0;
    TouchPosition dragStart{-1.0f, -1.0f};
    TouchPosition dragDelta{-1.0f, -1.0f};
    std::int64_t dragTime = 0;
    std::int64_t dragPrevTime = 0;
    std::int64_t dragStartTime = 0;
    TouchPosition rotationCenter{-1.0f, -1.0f};
    TouchPosition rotationStartCenter{-1.0f, -1.0f};
    float rotationSpan = 0.0f;
    std::int64_t rotationTime = 0;
    std::int64_t rotationPrevTime = 0;
    std::int64_t rotationStartTime = 0;
    TouchPosition zoomCenter{-1.0f, -1.0f};
    TouchPosition zoomStartCenter{-1.0f, -1.0f};
    std::int64_t zoomTime = 0;
    std::int64_t zoomPrevTime = 0;
    std::int64_t zoomStartTime = 0;
    TouchPosition tiltStartCenter{0.0f, 0.0f};
    std::array<TouchPosition, kTapPositionCount> tapPositions = unusedTapPositions();
    std::int16_t touchPointCount = 0;
    float tiltValue = 0.0f;
    std::int64_t tiltTime = 0;
    std::int64_t tiltStartTime = 0;
    std::int64_t tiltPrevTime = 0;
    float rotationAngle = 0.0f;
    float zoomValue = 0.0f;
    float zoomStartValue = 0.0f;
    // Whether the zoom values are a recognised pinch's scale (1 at its
    // start) rather than two fingers' spread in pixels.
    bool zoomIsScale = false;
    std::int32_t tapCount = 0;

    double getPanDeltaTime() const { return panTime - panPrevTime; }
    double getPanDeltaSumTime() const { return panTime - panStartTime; }
    // How long the finger rested between its last step and its lift; 0
    // while it is down.
    double getPanRestTime() const { return panLiftTime > panTime ? panLiftTime - panTime : 0.0; }
    double getDragDeltaTime() const { return toMilliseconds(dragTime - dragPrevTime); }
    double getDragDeltaSumTime() const { return toMilliseconds(dragTime - dragStartTime); }
    double getRotateDeltaTime() const { return toMilliseconds(rotationTime - rotationPrevTime); }
    double getRotateDeltaSumTime() const { return toMilliseconds(rotationTime - rotationStartTime); }
    double getZoomDeltaTime() const { return toMilliseconds(zoomTime - zoomPrevTime); }
    double getZoomDeltaSumTime() const { return toMilliseconds(zoomTime - zoomStartTime); }
    double getTiltDeltaTime() const { return toMilliseconds(tiltTime - tiltPrevTime); }
    double getTiltDeltaSumTime() const { return toMilliseconds(tiltTime - tiltStartTime); }

    static constexpr double toMilliseconds(std::int64_t nanoseconds) {
        return static_cast<double>(nanoseconds) / 1000000.0;
    }
    static constexpr std::array<TouchPosition, kTapPositionCount> unusedTapPositions() {
        std::array<TouchPosition, kTapPositionCount> positions{};
        for (auto& position : positions) {
            position = TouchPosition{-1.0f, -1.0f};
        }
        return positions;
    }
};

}  // namespace varmo::app::input::touch
