#pragma once

#include <cstdint>
#include <vector>

#include "varmo/platform/HostInput.h"

namespace varmo::app {
class IAppEngine;
}

namespace varmo::app::input::touch {

// One converted touch: engine pixels, the host's time stamp in seconds.
struct TouchedPoint {
    std::int32_t type = 0;
    std::uint32_t pointID = 0;
    double timestamp = 0.0;
    double x = 0.0;
    double y = 0.0;
};

// Turns a window's host touches and gesture-recogniser events into engine
// input. Touch sets and pan events become one input command each, whose task
// feeds the engine's touch receiver in a later frame; pinch and rotation go at
// once to the touch event manager of the view under the gesture. Every finger
// and every pan gesture gets the next point id; ids are never reused.
// Positions come in window points and are scaled by the screen scale.
// Main (render) thread only.
class TouchEventConverter {
public:
    // The engine is not owned and outlives the converter.
    explicit TouchEventConverter(IAppEngine* engine);
    virtual ~TouchEventConverter();
    TouchEventConverter(TouchEventConverter const&) = delete;
    TouchEventConverter& operator=(TouchEventConverter const&) = delete;

    // One host touch callback (began, moved, ended or cancelled).
    void dispatchConvertEvent(platform::TouchEvent const& event);
    // One event of the host's pan, pinch or rotation recogniser. `panId` is
    // the caller's store for the id of the pan gesture in progress. A
    // cancelled gesture ends like an ended one, so its synthetic touch and
    // its gesture state do not stay behind.
    void dispatchRecognizerEvent(platform::RecognizerEvent const& event, std::uint32_t& panId);

    // Phases 0 began, 1 moved, 2 ended; the point is in window points.
    void dispatchPanRecognizerEvent(double x, double y, std::uint32_t& pointId, int phase);
    // Phases 0 began, 1 changed, 2 ended; the point is in engine pixels.
    void dispatchPinchRecognizerEvent(double x, double y, float scale, float velocity, int phase);
    void dispatchRotationRecognizerEvent(double x, double y, float rotation, float velocity, int phase);

    // The next id a new finger or pan gesture gets.
    std::uint32_t nextPointId() const { return _nextPointId; }
    std::size_t trackedTouchCount() const { return _tracked.size(); }

private:
    float _screenScale() const;
    // The index of the tracked touch with that host id, or -1.
    std::ptrdiff_t _trackedIndex(std::uint64_t hostId) const;
    void _dropMissedTouches(platform::TouchEvent const& event);
    void _dispatchOtherEvent(platform::TouchEvent const& event, int phase);
    void _dispatchMoveEvent(platform::TouchEvent const& event);
    // Pinch (true) or rotation: the state and the measurement for the view
    // under the pixel point.
    void _dispatchTwoFingerGesture(bool pinch, double x, double y, float value, int phase);

    IAppEngine* _engine;
    std::uint32_t _nextPointId = 0;
    std::vector<std::uint32_t> _pointIds;
    std::vector<std::uint64_t> _tracked;
};

}  // namespace varmo::app::input::touch
