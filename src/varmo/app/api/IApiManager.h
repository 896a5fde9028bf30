#pragma once

#include <string>

#include "varmo/base/event/IEventDispatcher.h"

namespace varmo::app::api {

// A per-view manager behind the public interface (camera, labels, shapes,
// routes, GUI, ...). It is an event dispatcher of its own. Render thread only.
class IApiManager : public base::event::IEventDispatcher {
public:
    virtual void initialize() = 0;
    virtual void release() = 0;
    virtual void enable() = 0;
    virtual void disable() = 0;
    virtual bool isEnable() const = 0;
    // The key the view manager registers the manager under.
    virtual std::string const& getName() const = 0;

protected:
    virtual void _doInitialize() = 0;
    virtual void _doRelease() = 0;
    virtual void _doEnable() = 0;
    virtual void _doDisable() = 0;
};

}  // namespace varmo::app::api
