/*
 * Declares event dispatch by numeric type for two listener kinds: one takes the event alone, the
 * other also a shared object. The dispatch overload picks which kind runs; in EventDispatcherBase
 * each kind has its own table.
 */
#pragma once

#include <memory>
#include <vector>

#include "varmo/base/event/Event.h"
#include "varmo/base/functional/Delegate.h"
#include "varmo/base/object/IObject.h"

namespace varmo::base::event {

using EventListener = functional::Delegate<void(Event const&)>;
using EventObjectListener = functional::Delegate<void(Event const&, std::shared_ptr<object::IObject> const&)>;
using EventListenerPtr = std::shared_ptr<EventListener>;
using EventObjectListenerPtr = std::shared_ptr<EventObjectListener>;
using EventListenerList = std::vector<EventListenerPtr>;
using EventObjectListenerList = std::vector<EventObjectListenerPtr>;

class IEventDispatcher : public object::IObject {
public:
    virtual void addEventListener(unsigned int type, EventListenerPtr const& listener) = 0;
    virtual void addEventListener(unsigned int type, EventObjectListenerPtr const& listener) = 0;
    // EventDispatcherBase matches by shared pointer, so pass the same pointer that was added; an
    // equal callable in another delegate is not found.
    virtual void removeEventListener(unsigned int type, EventListenerPtr const& listener) = 0;
    virtual void removeEventListener(unsigned int type, EventObjectListenerPtr const& listener) = 0;
    virtual void clear() = 0;
    virtual void dispatch(Event const& event) = 0;
    virtual void dispatch(Event const& event, std::shared_ptr<object::IObject> const& object) = 0;
    virtual void activateDispatch() = 0;
    // In EventDispatcherBase, events dispatched while inactive are dropped, not queued.
    virtual void deactivateDispatch() = 0;
    virtual std::shared_ptr<EventListenerList> getEventListeners(unsigned int type) = 0;
};

}  // namespace varmo::base::event
