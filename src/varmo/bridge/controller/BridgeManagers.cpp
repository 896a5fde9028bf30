/*
 * Fills the two tables an EngineInterface looks its managers up in, one keyed by protocol name and
 * one by class name. Each manager class gets a row in both tables, and each row holds a maker, not
 * a manager: nothing is constructed until a maker is called with the MapAppModule the manager is
 * to work on. QMController builds a fresh pair of tables every time its engine starts, so no state
 * is shared between engines here.
 */
#include <memory>

#include "varmo/bridge/controller/BridgeManagers.h"
#include "varmo/bridge/managers/MapCameraManager.h"
#include "varmo/bridge/managers/MapDimScreenManager.h"
#include "varmo/bridge/managers/MapGestureBridges.h"
#include "varmo/bridge/managers/MapGuiManager.h"
#include "varmo/bridge/managers/MapLabelManager.h"
#include "varmo/bridge/managers/MapRouteManager.h"
#include "varmo/bridge/managers/MapSystemLayerManager.h"
#include "varmo/bridge/managers/MapTrackingManager.h"
#include "varmo/bridge/managers/MapVectorShapeManager.h"
#include "varmo/bridge/managers/MapViewInfoManager.h"
#include "varmo/bridge/managers/MapZoneManager.h"
#include "varmo/bridge/managers/PanoramaManager.h"
#include "varmo/bridge/managers/PanoramaViewInfoManager.h"

namespace varmo::bridge {

namespace {

// The maker captures nothing, so it may be copied and may outlive this call; the module arrives as
// an argument. Manager must be constructible from the module pointer and convert to
// sdk::ManagerProtocol, or the instantiation fails to compile.
template <class Manager>
EngineInterface::Maker makerOf() {
    // Every call makes a new manager; whoever wants one manager per module has to keep the first
    // result.
    return [](std::shared_ptr<MapAppModule> const& appModule) -> std::shared_ptr<sdk::ManagerProtocol> {
        return std::make_shared<Manager>(appModule);
    };
}

template <class Manager>
void addRows(EngineInterface::Makers& makers, char const* protocolName, char const* className) {
    makers.byProtocol.emplace(protocolName, makerOf<Manager>());
    // The class name is passed as text because a template parameter cannot supply its own
    // spelling. Renaming a class therefore leaves this key as it was until the literal in the row
    // is changed too.
    makers.byClass.emplace(className, makerOf<Manager>());
}

}  // namespace

// A protocol or class name without a row is refused as unknown; the bridge
// managers bring their rows as they are built.
EngineInterface::Makers bridgeManagerMakers() {
    EngineInterface::Makers makers;
    addRows<MapViewInfoManager>(makers, MapViewInfoManager::kName, "MapViewInfoManager");
    addRows<MapSystemLayerManager>(makers, MapSystemLayerManager::kName, "MapSystemLayerManager");
    addRows<MapZoneManager>(makers, MapZoneManager::kName, "MapZoneManager");
    addRows<MapGlobalAttributeManager>(makers, MapGlobalAttributeManager::kName, "MapGlobalAttributeManager");
    addRows<MapMultitouchNavigationManager>(makers, MapMultitouchNavigationManager::kName,
                                            "MapMultitouchNavigationManager");
    addRows<MapCameraManager>(makers, MapCameraManager::kName, "MapCameraManager");
    addRows<MapTrackingManager>(makers, MapTrackingManager::kName, "MapTrackingManager");
    addRows<MapVectorShapeManager>(makers, MapVectorShapeManager::kName, "MapVectorShapeManager");
    addRows<MapDimScreenManager>(makers, MapDimScreenManager::kName, "MapDimScreenManager");
    addRows<MapLabelManager>(makers, MapLabelManager::kName, "MapLabelManager");
    addRows<MapRouteManager>(makers, MapRouteManager::kName, "MapRouteManager");
    addRows<MapGuiManager>(makers, MapGuiManager::kName, "MapGuiManager");
    // Panorama views.
    addRows<PanoramaManager>(makers, PanoramaManager::kName, "PanoramaManager");
    addRows<PanoramaViewInfoManager>(makers, PanoramaViewInfoManager::kName, "PanoramaViewInfoManager");
    return makers;
}

}  // namespace varmo::bridge
