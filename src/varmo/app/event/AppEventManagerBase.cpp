/*
 * Keeps two tables by category: the dispatchers, and the last listener added for each event type.
 * Adding a listener updates both the memory and the live dispatcher, while applying and unapplying
 * replay the remembered listeners over the dispatchers present at that moment. A category
 * therefore needs its dispatcher before listeners are added to it.
 */
#include "varmo/app/event/AppEventManagerBase.h"

#include "varmo/app/IAppEngine.h"
#include "varmo/app/event/AppEventDispatchers.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "varmo/view/IRenderView.h"

namespace varmo::app::event {

AppEventManagerBase::AppEventManagerBase(IAppEngine* engine, view::IRenderView* view)
    : _engine(engine), _renderView(view) {
    _dispatchers.max_load_factor(1.0f);
    _listeners.max_load_factor(1.0f);
}

// Listeners remembered for the category are skipped by apply and unapply until it has a dispatcher
// again.
void AppEventManagerBase::removeEventCategory(std::uint32_t category) {
    _dispatchers.erase(category);
}

void AppEventManagerBase::addEventListener(std::uint32_t category, std::uint32_t type,
                                           base::event::EventListenerPtr const& listener) {
    auto const found = _dispatchers.find(category);
    if (found == _dispatchers.end()) {
        return;
    }
    auto& types = _listeners[category];
    types.max_load_factor(1.0f);
    types[type] = listener;
    found->second->addEventListener(type, listener);
}

void AppEventManagerBase::removeEventListener(std::uint32_t category, std::uint32_t type,
                                              base::event::EventListenerPtr const& listener) {
    auto const found = _dispatchers.find(category);
    if (found == _dispatchers.end()) {
        return;
    }
    auto const types = _listeners.find(category);
    if (types != _listeners.end()) {
        types->second.erase(type);
    }
    found->second->removeEventListener(type, listener);
}

std::shared_ptr<base::event::IEventDispatcher> AppEventManagerBase::getEventDispatcher(
    std::uint32_t category) {
    auto const found = _dispatchers.find(category);
    return found != _dispatchers.end() ? found->second : nullptr;
}

void AppEventManagerBase::applyEventListener() {
    // While the flag is set a repeated call does nothing, even for a category that has gained a
    // dispatcher since; unapplyEventListener has to run first.
    if (_applied) {
        return;
    }
    for (auto const& [category, types] : _listeners) {
        auto const found = _dispatchers.find(category);
        if (found == _dispatchers.end()) {
            continue;
        }
        for (auto const& [type, listener] : types) {
            found->second->addEventListener(type, listener);
        }
    }
    _applied = true;
}

void AppEventManagerBase::unapplyEventListener() {
    if (!_applied) {
        return;
    }
    for (auto const& [category, types] : _listeners) {
        auto const found = _dispatchers.find(category);
        if (found == _dispatchers.end()) {
            continue;
        }
        for (auto const& [type, listener] : types) {
            found->second->removeEventListener(type, listener);
        }
    }
    _applied = false;
}

void AppEventManagerBase::release() {
    // Must come before the table is emptied, because the dispatchers to detach from are looked up
    // in it.
    unapplyEventListener();
    // A dispatcher can be the view or its camera, which may live on after this table lets go, so
    // each is cleared before the pointers are dropped.
    for (auto const& [category, dispatcher] : _dispatchers) {
        dispatcher->clear();
    }
    _dispatchers.clear();
}

std::shared_ptr<base::event::IEventDispatcher> AppEventManagerBase::_makeSharedDispatcher(
    std::uint32_t category) const {
    switch (category) {
        case 0:
            return std::make_shared<GuiEventDispatcher>(_engine, _renderView);
        case 1:
            return std::make_shared<CameraEventDispatcher>(_engine, _renderView);
        case 4:
            if (_engine != nullptr) {
                // Searches the engine's list because the raw _renderView cannot give shared
                // ownership; the list's own pointer can.
                for (auto const& view : _engine->getRenderViews()) {
                    if (view.get() == _renderView) {
                        return view;
                    }
                }
            }
            return nullptr;
        case 1000:
            // Gives the camera in place at the time of the call.
            if (_renderView != nullptr && _renderView->getSceneManager()) {
                return _renderView->getSceneManager()->getCamera();
            }
            return nullptr;
        default:
            return nullptr;
    }
}

}  // namespace varmo::app::event
