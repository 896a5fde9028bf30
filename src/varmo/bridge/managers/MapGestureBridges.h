#pragma once

#include <cstdint>
#include <string>

#include "varmo/api/protocol/MapGlobalAttributeManagerProtocol.h"
#include "varmo/api/protocol/MapMultitouchNavigationManagerProtocol.h"
#include "varmo/bridge/APIManager.h"

namespace varmo::bridge {

// A map view's building height scale and tap interval.
class MapGlobalAttributeManager : public sdk::MapGlobalAttributeManagerProtocol, public APIManager {
public:
    static constexpr float kMinimumBuildingScale = 0.01f;

    using APIManager::APIManager;

    // A scale of 0.01 or less, or one that is no number, posts 0.01.
    void setBuildingScale(float scale, std::string const& viewName) override;
    // The engine's value now: a posted scale shows after the next frame.
    float getBuildingScale(std::string const& viewName) const override;
    // Taken by the view's "gestures" manager.
    void setTapInterval(std::uint64_t interval, std::string const& viewName) override;
};

// A map view's gesture switches and fixed gesture centre points; the
// gesture type's low 32 bits travel.
class MapMultitouchNavigationManager : public sdk::MapMultitouchNavigationManagerProtocol, public APIManager {
public:
    using APIManager::APIManager;

    void setGestureEnable(bool enable, sdk::GestureType gestureType, std::string const& viewName) override;
    void enableFixedCenterPoint(sdk::GestureType gestureType, std::string const& viewName) override;
    void disableFixedCenterPoint(sdk::GestureType gestureType, std::string const& viewName) override;
};

}  // namespace varmo::bridge
