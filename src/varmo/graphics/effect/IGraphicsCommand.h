#pragma once

#include <cstdint>
#include <string>

#include "varmo/base/object/IObject.h"

namespace varmo::graphics::effect {

// One operation of a render pass: an effect pass or a graphics command (a
// clear, a depth bias). A render pass runs its operations in ascending
// z-order.
class IGraphicsCommand : public base::object::IObject {
public:
    // A command's fixed name, or the name a pass is filed under.
    virtual std::string const& getName() const = 0;
    virtual std::int32_t getZOrder() const = 0;
    // The owner re-sorts afterwards (needSorting on the technique).
    virtual void setZOrder(std::int32_t zOrder) = 0;
    // prepareExecute is called only when this is above 0.
    virtual std::int32_t getRenderableCount() const = 0;
    virtual void prepareExecute() = 0;
    // The number of renderables drawn; commands answer 0.
    virtual std::int32_t execute() = 0;
    // Drops the operation's graphics resources; called when it leaves its
    // render pass.
    virtual void release() = 0;
    virtual bool isCommand() = 0;
};

}  // namespace varmo::graphics::effect
