#pragma once

#include <cstdint>
#include <memory>

#include "varmo/base/event/IEventDispatcher.h"
#include "varmo/base/object/IObject.h"

namespace varmo::app::event {

// A view's application event manager: one dispatcher per numbered category
// of host-visible events, and the listeners registered for a (category,
// event type) pair. Render thread only.
class IAppEventManager : public base::object::IObject {
public:
    virtual void addEventCategory(std::uint32_t category) = 0;
    virtual void removeEventCategory(std::uint32_t category) = 0;
    virtual void addEventListener(std::uint32_t category, std::uint32_t type,
                                  base::event::EventListenerPtr const& listener) = 0;
    virtual void removeEventListener(std::uint32_t category, std::uint32_t type,
                                     base::event::EventListenerPtr const& listener) = 0;
    // Empty for a category without a dispatcher.
    virtual std::shared_ptr<base::event::IEventDispatcher> getEventDispatcher(std::uint32_t category) = 0;
    virtual void applyEventListener() = 0;
    virtual void unapplyEventListener() = 0;
    virtual void release() = 0;
};

}  // namespace varmo::app::event
