#pragma once

#include <string>

#include "varmo/app/config/builder/ViewResult.h"
#include "varmo/base/object/IObject.h"

namespace varmo::app::config {

// One map of a view (the base map or an overlay) turned into live layers of
// the view. Runs on the render thread only.
class IConfig : public base::object::IObject {
public:
    // Ignored once initialised.
    virtual void initialize(ConfigData const& data) = 0;
    // Disables first when enabled; ignored unless initialised.
    virtual void release() = 0;
    // Ignored while enabled.
    virtual void enable() = 0;
    // Ignored while disabled.
    virtual void disable() = 0;
    virtual void changeStyle(std::string const& styleId) = 0;
    virtual void changeLabelScale(std::string const& scale) = 0;
    virtual bool isEnable() const = 0;
    // The name of the map the configuration was initialised with.
    virtual std::string const& getName() const = 0;
    // A style whose transfer timed out waits for its back-off to end and be
    // asked again: until it has landed, the view is not drawn and idle.
    virtual bool owesRetry() const { return false; }
};

}  // namespace varmo::app::config
