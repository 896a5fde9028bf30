#pragma once

#include <cstdint>

#include "varmo/app/event/AppEventManagerBase.h"

namespace varmo::app::event {

// The panorama view's categories.
enum PanoramaAppEventCategory : std::uint32_t {
    PanoramaAppEventCategoryGui = 0,
    PanoramaAppEventCategoryCamera = 1,
    // The render view itself.
    PanoramaAppEventCategoryRenderView = 4,
    PanoramaAppEventCategoryPanorama = 200,
    // The scene camera itself.
    PanoramaAppEventCategorySceneCamera = 1000,
};

// The event manager of a panorama view.
class PanoramaApplicationEventManager : public AppEventManagerBase {
public:
    PanoramaApplicationEventManager(IAppEngine* engine, view::IRenderView* view);

    // Creates the category's dispatcher unless it has one. Other numbers (the
    // view configuration also asks for 2 and 3), and the render view's
    // category when the engine does not list the view, enter nothing.
    void addEventCategory(std::uint32_t category) override;
};

}  // namespace varmo::app::event
