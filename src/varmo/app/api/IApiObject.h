#pragma once

#include <string>

#include "varmo/base/object/IObject.h"

namespace varmo::app::api {

// An engine-side object the host creates (label, shape, route, GUI object,
// ...): built once, possibly on the engine's background worker, switched on
// and off on the render thread, released with its owner.
class IApiObject : public base::object::IObject {
public:
    virtual void initialize() = 0;
    virtual void release() = 0;
    virtual void enable() = 0;
    virtual void disable() = 0;
    virtual bool isEnable() const = 0;
    virtual bool isInitialize() const = 0;
    virtual std::string const& getName() const = 0;
    // Whether the last initialisation ended in an exception: such an object
    // counts as initialised, yet what it was to build may well be missing, so
    // it must be released rather than enabled.
    virtual bool isInitializeFailed() const = 0;

protected:
    virtual void _doInitialize() = 0;
    virtual void _doRelease() = 0;
    virtual void _doEnable() = 0;
    virtual void _doDisable() = 0;
};

}  // namespace varmo::app::api
