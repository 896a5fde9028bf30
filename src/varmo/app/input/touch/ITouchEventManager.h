#pragma once

#include "varmo/app/input/touch/TouchTypes.h"
#include "varmo/base/event/IEventDispatcher.h"

namespace varmo::app::input::touch {

// The per-view record between the gesture recognisers, which write gesture
// states and measurements into it, and the consumers that poll it once per
// frame. Render thread; the spin lock guards the measurements for a reader
// that needs several fields at once.
class ITouchEventManager : public base::event::IEventDispatcher {
public:
    // Not const: an ended pan or drag is answered once (see the manager).
    virtual bool isProcessing(GestureType gesture) = 0;
    virtual EventInfo const& getEventInfo() const = 0;
    virtual GestureType getTapType() const = 0;
    virtual void getLock() = 0;
    virtual void releaseLock() = 0;
    virtual bool isFirstTouchStarted() const = 0;
    virtual bool isFirstTouchEnded() const = 0;
    virtual TouchPosition getFirstTouchPoint() const = 0;
    // Called under the lock.
    virtual void finishWrite() = 0;
    // Forgets the frame's taps and the first-touch flags.
    virtual void finishRead() = 0;
    virtual void clearSucceeded() = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
};

}  // namespace varmo::app::input::touch
