#pragma once

#include <array>
#include <cstddef>
#include <memory>

namespace varmo::view {
class IRenderView;
}
namespace varmo::app {
class IAppEngine;
}
namespace varmo::app::api {
class IApiManager;
}

namespace varmo::app::factory {

using ApiManagerFactoryFunc = std::shared_ptr<api::IApiManager> (*)(IAppEngine* engine,
                                                                    view::IRenderView* view);

// One manager of a view: its name key and what makes it. A manager whose
// class is not built yet has no factory; the view manager skips it.
struct ApiManagerFactoryEntry {
    char const* name;
    ApiManagerFactoryFunc create;
};

inline constexpr std::size_t kMapApiManagerCount = 18;

// The managers of a map view in the order the view manager creates,
// registers and enables them. A manager that looks another one up while it
// initialises finds only those before it.
std::array<ApiManagerFactoryEntry, kMapApiManagerCount> const& MapApiManagerFactories();

std::shared_ptr<api::IApiManager> CreateExternalResourceManager(IAppEngine* engine, view::IRenderView* view);
std::shared_ptr<api::IApiManager> CreateMapViewInfoManager(IAppEngine* engine, view::IRenderView* view);
std::shared_ptr<api::IApiManager> CreateMapGlobalAttributeManager(IAppEngine* engine, view::IRenderView* view);
std::shared_ptr<api::IApiManager> CreateMapSystemLayerManager(IAppEngine* engine, view::IRenderView* view);
std::shared_ptr<api::IApiManager> CreateMapZoneManager(IAppEngine* engine, view::IRenderView* view);
// With the nearest-hit picker (no layer order).
std::shared_ptr<api::IApiManager> CreateTouchInteractionManager(IAppEngine* engine, view::IRenderView* view);
// All gestures on; the view manager switches tilt off on a watch.
std::shared_ptr<api::IApiManager> CreateMapMultitouchNavigationManager(IAppEngine* engine, view::IRenderView* view);
std::shared_ptr<api::IApiManager> CreateMapObjectSelectionManager(IAppEngine* engine, view::IRenderView* view);
// The selection of views other than maps; a map view does not have one.
std::shared_ptr<api::IApiManager> CreateObjectSelectionManager(IAppEngine* engine, view::IRenderView* view);
// Stops its animation on every gesture.
std::shared_ptr<api::IApiManager> CreateMapCameraManager(IAppEngine* engine, view::IRenderView* view);
// Tracks nothing until started.
std::shared_ptr<api::IApiManager> CreateMapTrackingManager(IAppEngine* engine, view::IRenderView* view);
// With its default layer and style set; no layers.
std::shared_ptr<api::IApiManager> CreateMapRouteManager(IAppEngine* engine, view::IRenderView* view);
// The shape layers, style sets and shape animators of a map view.
std::shared_ptr<api::IApiManager> CreateMapVectorManager(IAppEngine* engine, view::IRenderView* view);
// The dimming screen of a map view, with its highlight styles and animators.
std::shared_ptr<api::IApiManager> CreateMapDimScreenManager(IAppEngine* engine, view::IRenderView* view);
// The view's gesture recognisers on the view's touch event manager; with an
// empty one when the engine's manager for the view is of another kind.
std::shared_ptr<api::IApiManager> CreateMapSystemLabelManager(IAppEngine* engine, view::IRenderView* view);
std::shared_ptr<api::IApiManager> CreateMapLabelManager(IAppEngine* engine, view::IRenderView* view);
std::shared_ptr<api::IApiManager> CreateGesturesManager(IAppEngine* engine, view::IRenderView* view);
// The screen GUIs of a map view: sprites, info windows, compass, scale bar
// and logo.
std::shared_ptr<api::IApiManager> CreateMapGuiManager(IAppEngine* engine, view::IRenderView* view);
// Listed by no view's table; a view manager that wants them adds them.
std::shared_ptr<api::IApiManager> CreateCustomSpriteManager(IAppEngine* engine, view::IRenderView* view);
std::shared_ptr<api::IApiManager> CreateCustomInfoWindowManager(IAppEngine* engine, view::IRenderView* view);

}  // namespace varmo::app::factory
