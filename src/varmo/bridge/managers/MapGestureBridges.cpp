/*
 * Forwards building scale, tap interval and gesture switches of a view to three engine managers.
 * Setters post small commands that hold plain values, adjusted beforehand where needed; the one
 * getter reads the engine directly. Neither class keeps state here, so the engine's managers are
 * the only place where these settings live.
 */
#include "varmo/bridge/managers/MapGestureBridges.h"

#include "varmo/app/api/MapGlobalAttributeManager.h"
#include "varmo/app/api/MapMultitouchNavigationManager.h"
#include "varmo/app/input/touch/GesturesManager.h"

namespace varmo::bridge {

using Attributes = app::api::MapGlobalAttributeManager;
using Navigation = app::api::MapMultitouchNavigationManager;
using Gestures = app::input::touch::GesturesManager;

namespace {

// Goes through 64 bits first and then keeps the low 32, so a type with the value 4294967298 would
// travel as 2.
std::int32_t gestureId(sdk::GestureType type) {
    return static_cast<std::int32_t>(static_cast<std::int64_t>(type));
}

}  // namespace

void MapGlobalAttributeManager::setBuildingScale(float scale, std::string const& viewName) {
    // Written so that NaN takes the floor too.
    float const applied = scale > kMinimumBuildingScale ? scale : kMinimumBuildingScale;
    // The floor is applied before posting, so the engine never receives the raw scale from here:
    // 0.005 is sent as 0.01, and 1.5 stays 1.5.
    post<Attributes>("setBuildingScale", viewName,
                     [applied](Attributes& attributes) { attributes.setMapHeightScale(applied); });
}

float MapGlobalAttributeManager::getBuildingScale(std::string const& viewName) const {
    return read<Attributes>("getBuildingScale", viewName,
                            [](Attributes& attributes) { return attributes.getMapHeightScale(); });
}

// Posted to the gestures manager, not to the attribute manager that the building scale uses; the
// interval is passed on unchanged.
void MapGlobalAttributeManager::setTapInterval(std::uint64_t interval, std::string const& viewName) {
    post<Gestures>("setTapInterval", viewName,
                   [interval](Gestures& gestures) { gestures.setTapGestureInterval(interval); });
}

void MapMultitouchNavigationManager::setGestureEnable(bool enable, sdk::GestureType gestureType,
                                                      std::string const& viewName) {
    // Narrowed at the call, so the command carries just an integer and the switch.
    auto const id = gestureId(gestureType);
    post<Navigation>("setGestureEnable", viewName, [enable, id](Navigation& navigation) {
        if (enable) {
            navigation.enableGesture(id);
        } else {
            navigation.disableGesture(id);
        }
    });
}

void MapMultitouchNavigationManager::enableFixedCenterPoint(sdk::GestureType gestureType,
                                                            std::string const& viewName) {
    auto const id = gestureId(gestureType);
    post<Navigation>("enableFixedCenterPoint", viewName,
                     [id](Navigation& navigation) { navigation.enableFixedCenterPoint(id); });
}

// Uses the same narrowing as enableFixedCenterPoint, so both calls name a gesture by the same
// number.
void MapMultitouchNavigationManager::disableFixedCenterPoint(sdk::GestureType gestureType,
                                                             std::string const& viewName) {
    auto const id = gestureId(gestureType);
    post<Navigation>("disableFixedCenterPoint", viewName,
                     [id](Navigation& navigation) { navigation.disableFixedCenterPoint(id); });
}

}  // namespace varmo::bridge
