/*
 * Sets a view's default tilt limits, height scale and save-data mode, and announces changes of the
 * last two through events that are built once and dispatched after the new value is stored.
 */
#include "varmo/app/api/MapGlobalAttributeManager.h"

#include <numbers>

#include "varmo/view/IRenderView.h"

namespace varmo::app::api {

MapGlobalAttributeManager::MapGlobalAttributeManager(IAppEngine* engine, view::IRenderView* view)
    : ApiManagerBase<IApiManager>(engine, view, GetName()),
      _heightScaleEvent(this, kEventHeightScaleChanged),
      _saveDataEvent(this, kEventSaveDataModeChanged) {}

std::string const& MapGlobalAttributeManager::GetName() {
    static std::string const& name = *new std::string("map_global_attribute_manager");
    return name;
}

std::shared_ptr<MapGlobalAttributeManager> MapGlobalAttributeManager::Get(IAppEngine* engine,
                                                                          view::IRenderView* view) {
    return GetApiManager<MapGlobalAttributeManager>(engine, view);
}

void MapGlobalAttributeManager::_doInitialize() {
    // 54 degrees.
    _maxTilt = static_cast<float>(0.6 * std::numbers::pi / 2.0);
    _minTilt = 0.0f;
    _mapHeightScale = 1.0f;
    _saveDataMode = false;
}

// Dispatches on every call, even when the scale is the one already set. Only the third component
// carries the scale: 2 gives {1, 1, 2, 1}, so the other axes keep their size.
void MapGlobalAttributeManager::setMapHeightScale(float scale) {
    _mapHeightScale = scale;
    if (_renderView != nullptr) {
        _renderView->setEffectParameter(graphics::view::ViewEffectParameterType::ViewScale,
                                        {1.0f, 1.0f, scale, 1.0f});
    }
    dispatch(_heightScaleEvent);
    if (_engine != nullptr) {
        _engine->needDrawing();
    }
}

void MapGlobalAttributeManager::setSaveDataMode(bool on) {
    // An unchanged mode stops here, so listeners hear the event only on a real switch.
    if (on == _saveDataMode) {
        return;
    }
    _saveDataMode = on;
    dispatch(_saveDataEvent);
}

}  // namespace varmo::app::api
