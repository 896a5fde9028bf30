#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "varmo/app/event/IAppEventManager.h"
#include "varmo/base/object/ObjectBase.h"

namespace varmo::view {
class IRenderView;
}
namespace varmo::app {
class IAppEngine;
}

namespace varmo::app::event {

// Holds the dispatcher table and the remembered listeners; a derived manager
// knows its categories and creates their dispatchers.
//
// A listener is attached as soon as it is added, whatever the applied flag
// says, and one delegate per (category, type) is remembered: the last one
// added. The host relay re-registers after every rebuild and relies on both.
class AppEventManagerBase : public base::object::ObjectBase<IAppEventManager> {
public:
    using DispatcherTable = std::unordered_map<std::uint32_t, std::shared_ptr<base::event::IEventDispatcher>>;
    using ListenerTable =
        std::unordered_map<std::uint32_t, std::unordered_map<std::uint32_t, base::event::EventListenerPtr>>;

    AppEventManagerBase(IAppEngine* engine, view::IRenderView* view);

    // Erases the category's dispatcher; its remembered listeners stay.
    void removeEventCategory(std::uint32_t category) override;
    // Ignored for a category without a dispatcher.
    void addEventListener(std::uint32_t category, std::uint32_t type,
                          base::event::EventListenerPtr const& listener) override;
    // Ignored for a category without a dispatcher. Forgets whatever is
    // remembered under the type and detaches the given delegate.
    void removeEventListener(std::uint32_t category, std::uint32_t type,
                             base::event::EventListenerPtr const& listener) override;
    std::shared_ptr<base::event::IEventDispatcher> getEventDispatcher(std::uint32_t category) override;
    // Attaches the remembered listeners of every category with a dispatcher.
    void applyEventListener() override;
    void unapplyEventListener() override;
    // Detaches the remembered listeners, clears every dispatcher and empties
    // the dispatcher table; the remembered listeners stay.
    void release() override;

    bool isApplied() const { return _applied; }

protected:
    // The dispatchers every kind of view has, made for the category: a new
    // GUI (0) or camera (1) dispatcher, the view itself (4) when the engine
    // lists it, the camera of the view's scene manager (1000); null for any
    // other category.
    std::shared_ptr<base::event::IEventDispatcher> _makeSharedDispatcher(std::uint32_t category) const;

    DispatcherTable _dispatchers;
    IAppEngine* _engine;
    view::IRenderView* _renderView;
    ListenerTable _listeners;
    bool _applied = false;
};

}  // namespace varmo::app::event
