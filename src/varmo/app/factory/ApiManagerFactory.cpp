#include "varmo/app/factory/ApiManagerFactory.h"

#include <utility>

#include "varmo/app/IAppEngine.h"
#include "varmo/app/api/CustomSpriteManager.h"
#include "varmo/app/api/ExternalResourceManager.h"
#include "varmo/app/api/LayerOnOffAtTiltingManager.h"
#include "varmo/app/api/MapCameraManager.h"
#include "varmo/app/api/MapDimScreenManager.h"
#include "varmo/app/api/MapGlobalAttributeManager.h"
#include "varmo/app/api/MapGuiManager.h"
#include "varmo/app/api/MapLabelManager.h"
#include "varmo/app/api/MapMultitouchNavigationManager.h"
#include "varmo/app/api/MapObjectSelectionManager.h"
#include "varmo/app/api/MapRouteManager.h"
#include "varmo/app/api/MapSystemLabelManager.h"
#include "varmo/app/api/MapSystemLayerManager.h"
#include "varmo/app/api/MapTrackingManager.h"
#include "varmo/app/api/MapVectorManager.h"
#include "varmo/app/api/MapViewInfoManager.h"
#include "varmo/app/api/MapZoneManager.h"
#include "varmo/app/api/ObjectSelectionManager.h"
#include "varmo/app/api/TouchInteractionManager.h"
#include "varmo/app/input/touch/GesturesManager.h"
#include "varmo/app/input/touch/TouchEventManager.h"

namespace varmo::app::factory {

std::shared_ptr<api::IApiManager> CreateExternalResourceManager(IAppEngine* engine, view::IRenderView* view) {
    return std::make_shared<api::ExternalResourceManager>(engine, view);
}

std::shared_ptr<api::IApiManager> CreateMapViewInfoManager(IAppEngine* engine, view::IRenderView* view) {
    return std::make_shared<api::MapViewInfoManager>(engine, view);
}

std::shared_ptr<api::IApiManager> CreateMapSystemLayerManager(IAppEngine* engine, view::IRenderView* view) {
    return std::make_shared<api::MapSystemLayerManager>(engine, view);
}

std::shared_ptr<api::IApiManager> CreateMapZoneManager(IAppEngine* engine, view::IRenderView* view) {
    return std::make_shared<api::MapZoneManager>(engine, view);
}

std::shared_ptr<api::IApiManager> CreateMapGlobalAttributeManager(IAppEngine* engine, view::IRenderView* view) {
    return std::make_shared<api::MapGlobalAttributeManager>(engine, view);
}

std::shared_ptr<api::IApiManager> CreateTouchInteractionManager(IAppEngine* engine, view::IRenderView* view) {
    return std::make_shared<api::TouchInteractionManager>(engine, view, false);
}

std::shared_ptr<api::IApiManager> CreateMapMultitouchNavigationManager(IAppEngine* engine, view::IRenderView* view) {
    return std::make_shared<api::MapMultitouchNavigationManager>(engine, view);
}

std::shared_ptr<api::IApiManager> CreateMapObjectSelectionManager(IAppEngine* engine, view::IRenderView* view) {
    return std::make_shared<api::MapObjectSelectionManager>(engine, view);
}

std::shared_ptr<api::IApiManager> CreateObjectSelectionManager(IAppEngine* engine, view::IRenderView* view) {
    return std::make_shared<api::ObjectSelectionManager>(engine, view);
}

namespace {

// A map view constructs its tilt switch itself, with no factory of its own.
std::shared_ptr<api::IApiManager> constructLayerOnOffAtTilting(IAppEngine* engine, view::IRenderView* view) {
    return std::make_shared<api::LayerOnOffAtTiltingManager>(engine, view);
}

}  // namespace

std::shared_ptr<api::IApiManager> CreateMapCameraManager(IAppEngine* engine, view::IRenderView* view) {
    return std::make_shared<api::MapCameraManager>(engine, view, true);
}

std::shared_ptr<api::IApiManager> CreateMapTrackingManager(IAppEngine* engine, view::IRenderView* view) {
    return std::make_shared<api::MapTrackingManager>(engine, view);
}

std::shared_ptr<api::IApiManager> CreateMapRouteManager(IAppEngine* engine, view::IRenderView* view) {
    return std::make_shared<api::MapRouteManager>(engine, view);
}

std::shared_ptr<api::IApiManager> CreateMapVectorManager(IAppEngine* engine, view::IRenderView* view) {
    return std::make_shared<api::MapVectorManager>(engine, view);
}

std::shared_ptr<api::IApiManager> CreateMapDimScreenManager(IAppEngine* engine, view::IRenderView* view) {
    return std::make_shared<api::MapDimScreenManager>(engine, view);
}

std::shared_ptr<api::IApiManager> CreateGesturesManager(IAppEngine* engine, view::IRenderView* view) {
    std::shared_ptr<input::touch::TouchEventManager> touches;
    if (engine != nullptr) {
        touches =
            std::dynamic_pointer_cast<input::touch::TouchEventManager>(engine->getTouchEventManager(view));
    }
    return std::make_shared<input::touch::GesturesManager>(engine, view, std::move(touches));
}

std::shared_ptr<api::IApiManager> CreateMapSystemLabelManager(IAppEngine* engine, view::IRenderView* view) {
    return std::make_shared<api::MapSystemLabelManager>(engine, view);
}

std::shared_ptr<api::IApiManager> CreateMapLabelManager(IAppEngine* engine, view::IRenderView* view) {
    return std::make_shared<api::MapLabelManager>(engine, view);
}

std::shared_ptr<api::IApiManager> CreateMapGuiManager(IAppEngine* engine, view::IRenderView* view) {
    return std::make_shared<api::MapGuiManager>(engine, view);
}

std::shared_ptr<api::IApiManager> CreateCustomSpriteManager(IAppEngine* engine, view::IRenderView* view) {
    return std::make_shared<api::CustomSpriteManager>(engine, view);
}

std::shared_ptr<api::IApiManager> CreateCustomInfoWindowManager(IAppEngine* engine, view::IRenderView* view) {
    return std::make_shared<api::CustomInfoWindowManager>(engine, view);
}

std::array<ApiManagerFactoryEntry, kMapApiManagerCount> const& MapApiManagerFactories() {
    static std::array<ApiManagerFactoryEntry, kMapApiManagerCount> const entries{{
        {"external_resource_manager", CreateExternalResourceManager},
        {"map_view_info_manager", &CreateMapViewInfoManager},
        {"map_global_attribute_manager", CreateMapGlobalAttributeManager},
        {"map_layer_manager", &CreateMapSystemLayerManager},
        {"map_system_label_manager", &CreateMapSystemLabelManager},
        {"touch_interaction", &CreateTouchInteractionManager},
        {"gestures", &CreateGesturesManager},
        {"map_camera_navigation_manager", &CreateMapMultitouchNavigationManager},
        {"map_selection_manager", &CreateMapObjectSelectionManager},
        {"map_gui_manager", &CreateMapGuiManager},
        {"map_camera_manager", CreateMapCameraManager},
        {"layer_onoff_at_tilting", &constructLayerOnOffAtTilting},
        {"map_tracking_object_manager", &CreateMapTrackingManager},
        {"map_vector_manager", &CreateMapVectorManager},
        {"map_dim_screen_manager", &CreateMapDimScreenManager},
        {"map_route_manager", &CreateMapRouteManager},
        {"map_label_manager", &CreateMapLabelManager},
        {"map_zone_manager", &CreateMapZoneManager},
    }};
    return entries;
}

}  // namespace varmo::app::factory
