#pragma once

#include <memory>

#include "varmo/app/api/ViewEventDispatcher.h"
#include "varmo/app/event/PanoramaApplicationEventManager.h"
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

}  // namespace varmo::app::api
