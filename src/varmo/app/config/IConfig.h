#pragma once

#include <string>

#include "varmo/app/config/builder/ViewResult.h"
#include "varmo/base/object/IObject.h"

namespace varmo::app::config {

// One map of a view (the base map or an overlay) turned into live layers.
class IConfig : public base::object::IObject {
public:
    virtual void initialize(ConfigData const& data) = 0;
    virtual void release() = 0;
    virtual void enable() = 0;
    virtual void disable() = 0;
    virtual void changeStyle(std::string const& styleId) = 0;
    virtual void changeLabelScale(std::string const& scale) = 0;
    virtual bool isEnable() const = 0;
    virtual std::string const& getName() const = 0;
};

}  // namespace varmo::app::config
