#pragma once

#include <memory>

#include "varmo/app/api/ViewEventDispatcher.h"
#include "varmo/app/event/PanoramaApplicationEventManager.h"
#include "varmo/panorama/event/PanoramaEventType.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/panorama/PanoramaInfo.h"
#include "varmo/scene/terrain/PanoramaSphereTerrain.h"
#include "varmo/view/IRenderView.h"

namespace varmo::app::api {

// The panorama event dispatcher (category 200) of a panorama view; null when
// the view has no view manager or no such category.
inline std::shared_ptr<base::event::IEventDispatcher> WayscopePanoramaDispatcher(IAppEngine* engine,
                                                                                 view::IRenderView* view) {
    return ViewEventDispatcher(engine, view, event::PanoramaAppEventCategoryPanorama);
}

// The panorama record the view's sphere terrain shows; null without a scene
// manager, a sphere terrain or a shown panorama.
inline std::shared_ptr<scene::panorama::PanoramaInfo> WayscopeCurrentPanorama(view::IRenderView* view) {
    auto const& scene = view != nullptr ? view->getSceneManager() : nullptr;
    auto const terrain =
        scene ? std::dynamic_pointer_cast<scene::terrain::PanoramaSphereTerrain>(scene->getTerrain())
              : nullptr;
    return terrain ? terrain->getCurrentPanoramaInfo() : nullptr;
}

// A manager's hold on the panorama state events (type 2) of its view: `on`
// adds the listener to the view's panorama dispatcher, `off` takes it off
// that same dispatcher, also when the view's event manager has gone since.
class WayscopeStateListening {
public:
    void on(IAppEngine* engine, view::IRenderView* view, base::event::EventListenerPtr const& listener) {
        if (auto const dispatcher = WayscopePanoramaDispatcher(engine, view)) {
            dispatcher->addEventListener(panorama::event::PanoramaEventTypeState, listener);
            _dispatcher = dispatcher;
            _listener = listener;
        }
    }
    void off() {
        if (auto const dispatcher = _dispatcher.lock()) {
            dispatcher->removeEventListener(panorama::event::PanoramaEventTypeState, _listener);
        }
        _dispatcher.reset();
        _listener.reset();
    }

private:
    std::weak_ptr<base::event::IEventDispatcher> _dispatcher;
    base::event::EventListenerPtr _listener;
};

}  // namespace varmo::app::api
