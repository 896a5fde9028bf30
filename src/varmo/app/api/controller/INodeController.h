#pragma once

#include <string>

#include "varmo/base/event/IEventDispatcher.h"

namespace varmo::app::api::controller {

// A camera controller of one render view: turns one kind of gesture into
// camera motion. Its owner enables it when its gesture becomes the active
// one and calls start(); the engine's frames drive it; when the gesture ends
// the owner calls disable(), startAccelation() and, when the controller is not
// busy coasting, stop(). Moves are reported on the view's camera category.
// Render thread only.
class INodeController : public base::event::IEventDispatcher {
public:
    virtual void initialize() = 0;
    virtual void release() = 0;
    virtual void enable() = 0;
    virtual void disable() = 0;
    virtual bool isEnable() const = 0;
    virtual bool isInitialize() const = 0;
    virtual std::string const& getName() const = 0;

    // Inertia after the gesture: accepted or not by the controller.
    virtual void startAccelation() = 0;
    virtual void stopAccelation() = 0;
    virtual bool canStoppable() const = 0;
    virtual bool isBusy() const = 0;
    // Move start and move end on the view's camera category.
    virtual void start() = 0;
    virtual void stop() = 0;
    // Two-finger gestures then work about the virtual viewport's centre.
    virtual void setUsingFixedCenterPoint(bool flag) = 0;
    virtual bool getUsingFixedCenterPoint() const = 0;

protected:
    virtual void _doInitialize() = 0;
    virtual void _doRelease() = 0;
    virtual void _doEnable() = 0;
    virtual void _doDisable() = 0;
};

}  // namespace varmo::app::api::controller
