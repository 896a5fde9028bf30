#pragma once

#include <cstdint>

#include "varmo/app/input/touch/TouchTypes.h"
#include "varmo/base/object/IObject.h"

namespace varmo::app::input::touch {

// One recogniser of a view: it watches every touch event and frame tick of
// the view's recogniser manager and writes its gesture's state and
// measurements into the view's touch event manager. Render thread only.
class IGestureRecognizer : public base::object::IObject {
public:
    virtual bool canRecognize() = 0;
    virtual std::int32_t getRequiredTouchCount() const = 0;
    virtual std::int32_t getRequiredTapcount() const = 0;
    virtual RecognizerState getState() const = 0;
    virtual GestureType getType() const = 0;
    virtual void setState(RecognizerState state) = 0;
    virtual void setType(GestureType type) = 0;
    virtual void reset() = 0;
    // `touchCount` is the recogniser manager's count after this event.
    virtual void update(TouchEventPhase phase, int id, TouchPointMap const& points,
                        std::int16_t touchCount) = 0;
    virtual void updateTimer() = 0;
    virtual void setTime(double milliseconds) = 0;
    virtual void cancel() = 0;
    virtual void setSkipGestureTime(double milliseconds) = 0;
    virtual void enable() = 0;
    virtual void disable() = 0;
    virtual bool isEnabled() const = 0;
    virtual bool isRecognizing() const = 0;

protected:
    virtual void _updateTouchPoints(TouchPointMap const& points, bool init) = 0;
    virtual void _initGestureInfo(TouchPointMap const& points) = 0;
    virtual void _doGestureRecognized(RecognizerState state, TouchEventPhase phase,
                                      TouchPointMap const& points) = 0;
};

}  // namespace varmo::app::input::touch
