#include "varmo/app/factory/ApiManagerFactory.h"

#include <utility>

#include "varmo/app/IAppEngine.h"
#include "varmo/app/api/ExternalResourceManager.h"
#include "varmo/app/api/MapCameraManager.h"
#include "varmo/app/api/MapGlobalAttributeManager.h"
#include "varmo/app/input/touch/GesturesManager.h"
#include "varmo/app/input/touch/TouchEventManager.h"

namespace varmo::app::factory {

std::shared_ptr<api::IApiManager> CreateExternalResourceManager(IAppEngine* engine, view::IRenderView* view) {
    return std::make_shared<api::ExternalResourceManager>(engine, view);
}

std::shared_ptr<api::IApiManager> CreateMapGlobalAttributeManager(IAppEngine* engine, view::IRenderView* view) {
    return std::make_shared<api::MapGlobalAttributeManager>(engine, view);
}

std::shared_ptr<api::IApiManager> CreateMapCameraManager(IAppEngine* engine, view::IRenderView* view) {
    return std::make_shared<api::MapCameraManager>(engine, view, true);
}

std::shared_ptr<api::IApiManager> CreateGesturesManager(IAppEngine* engine, view::IRenderView* view) {
    std::shared_ptr<input::touch::TouchEventManager> touches;
    if (engine != nullptr) {
        touches =
            std::dynamic_pointer_cast<input::touch::TouchEventManager>(engine->getTouchEventManager(view));
    }
    return std::make_shared<input::touch::GesturesManager>(engine, view, std::move(touches));
}

std::array<ApiManagerFactoryEntry, kMapApiManagerCount> const& MapApiManagerFactories() {
    // The layer-on-off-at-tilting manager is constructed directly with the
    // engine and the view rather than through its factory.
    static std::array<ApiManagerFactoryEntry, kMapApiManagerCount> const entries{{
        {"external_resource_manager", CreateExternalResourceManager},
        {"map_view_info_manager", nullptr},
        {"map_global_attribute_manager", CreateMapGlobalAttributeManager},
        {"map_layer_manager", nullptr},
        {"map_system_label_manager", nullptr},
        {"touch_interaction", nullptr},
        {"gestures", &CreateGesturesManager},
        {"map_camera_navigation_manager", nullptr},
        {"map_selection_manager", nullptr},
        {"map_gui_manager", nullptr},
        {"map_camera_manager", CreateMapCameraManager},
        {"layer_onoff_at_tilting", nullptr},
        {"map_tracking_object_manager", nullptr},
        {"map_vector_manager", nullptr},
        {"map_dim_screen_manager", nullptr},
        {"map_route_manager", nullptr},
        {"map_label_manager", nullptr},
        {"map_zone_manager", nullptr},
    }};
    return entries;
}

}  // namespace varmo::app::factory
