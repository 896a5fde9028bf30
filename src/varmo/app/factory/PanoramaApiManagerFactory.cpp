#include "varmo/app/factory/PanoramaApiManagerFactory.h"

#include "varmo/app/api/DepthMapManager.h"
#include "varmo/app/api/ObjectSelectionManager.h"
#include "varmo/app/api/PanoramaCameraManager.h"
#include "varmo/app/api/PanoramaGlobalAttributeManager.h"
#include "varmo/app/api/PanoramaMultitouchNavigationManager.h"
#include "varmo/app/api/PanoramaViewInfoManager.h"
#include "varmo/app/api/WayscopeMarkerManager.h"
#include "varmo/app/api/WayscopeMinimapCameraSyncManager.h"
#include "varmo/app/api/WayscopeRoadNameGuiManager.h"
#include "varmo/app/api/WayscopeSceneManager.h"
#include "varmo/app/api/WayscopeSystemGuiManager.h"
#include "varmo/app/api/WayscopeTransitionGuiManager.h"

namespace varmo::app::factory {

std::shared_ptr<api::IApiManager> CreatePanoramaGlobalAttributeManager(IAppEngine* engine, view::IRenderView* view) {
    return std::make_shared<api::PanoramaGlobalAttributeManager>(engine, view);
}

std::shared_ptr<api::IApiManager> CreateWayscopeSceneManager(IAppEngine* engine, view::IRenderView* view) {
    return std::make_shared<api::WayscopeSceneManager>(engine, view);
}

std::shared_ptr<api::IApiManager> CreateDepthMapManager(IAppEngine* engine, view::IRenderView* view) {
    return std::make_shared<api::DepthMapManager>(engine, view);
}

std::shared_ptr<api::IApiManager> CreatePanoramaMultitouchNavigationManager(IAppEngine* engine,
                                                                           view::IRenderView* view) {
    return std::make_shared<api::PanoramaMultitouchNavigationManager>(engine, view, true);
}

std::shared_ptr<api::IApiManager> CreatePanoramaObjectSelectionManager(IAppEngine* engine, view::IRenderView* view) {
    auto manager = std::make_shared<api::ObjectSelectionManager>(engine, view);
    manager->setGestureAndLayers(input::touch::GestureType::OneFingerSingleTap, {"preview", "tile"});
    manager->setGestureOrder({input::touch::GestureType::OneFingerSingleTap});
    return manager;
}

std::shared_ptr<api::IApiManager> CreatePanoramaCameraManager(IAppEngine* engine, view::IRenderView* view) {
    return std::make_shared<api::PanoramaCameraManager>(engine, view, true);
}

std::shared_ptr<api::IApiManager> CreateWayscopeMinimapCameraSyncManager(IAppEngine* engine,
                                                                         view::IRenderView* view) {
    return std::make_shared<api::WayscopeMinimapCameraSyncManager>(engine, view);
}

std::shared_ptr<api::IApiManager> CreateWayscopeTransitionGuiManager(IAppEngine* engine, view::IRenderView* view) {
    return std::make_shared<api::WayscopeTransitionGuiManager>(engine, view);
}

std::shared_ptr<api::IApiManager> CreateWayscopeRoadNameGuiManager(IAppEngine* engine, view::IRenderView* view) {
    return std::make_shared<api::WayscopeRoadNameGuiManager>(engine, view);
}

std::shared_ptr<api::IApiManager> CreateWayscopeMarkerManager(IAppEngine* engine, view::IRenderView* view) {
    return std::make_shared<api::WayscopeMarkerManager>(engine, view);
}

std::shared_ptr<api::IApiManager> CreatePanoramaViewInfoManager(IAppEngine* engine, view::IRenderView* view) {
    return std::make_shared<api::PanoramaViewInfoManager>(engine, view);
}

std::shared_ptr<api::IApiManager> CreateWayscopeSystemGuiManager(IAppEngine* engine, view::IRenderView* view) {
    return std::make_shared<api::WayscopeSystemGuiManager>(engine, view);
}

std::array<ApiManagerFactoryEntry, kPanoramaApiManagerCount> const& PanoramaApiManagerFactories() {
    static std::array<ApiManagerFactoryEntry, kPanoramaApiManagerCount> const entries{{
        {"map_global_attribute_manager", &CreatePanoramaGlobalAttributeManager},
        {"wayscope_scene_manager", &CreateWayscopeSceneManager},
        {"depthmap_manager", &CreateDepthMapManager},
        {"touch_interaction", &CreateTouchInteractionManager},
        {"gestures", &CreateGesturesManager},
        {"panorama_camera_navigation_manager", &CreatePanoramaMultitouchNavigationManager},
        {"map_object_selector", &CreatePanoramaObjectSelectionManager},
        {"panorama_camera_manager", &CreatePanoramaCameraManager},
        {"wayscope_minimap_camera_sync_manager", &CreateWayscopeMinimapCameraSyncManager},
        {"wayscope_transition_gui_manager", &CreateWayscopeTransitionGuiManager},
        {"wayscope_roadname_gui_manager", &CreateWayscopeRoadNameGuiManager},
        {"wayscope_marker_manager", &CreateWayscopeMarkerManager},
        {"panorama_view_info_manager", &CreatePanoramaViewInfoManager},
        {"wayscope_system_gui_manager", &CreateWayscopeSystemGuiManager},
    }};
    return entries;
}

}  // namespace varmo::app::factory
