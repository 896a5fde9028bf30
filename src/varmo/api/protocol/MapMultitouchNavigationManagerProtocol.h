#pragma once

#include <string>

#include "varmo/api/protocol/ManagerProtocol.h"
#include "varmo/api/view/ViewTypes.h"

namespace varmo::sdk {

/// Gesture settings of map views.
class MapMultitouchNavigationManagerProtocol : public ManagerProtocol {
public:
    static constexpr char kName[] = "MapMultitouchNavigationManagerProtocol";

    /// Posts switching the gesture on or off for the named map view.
    virtual void setGestureEnable(bool enable, GestureType gestureType, std::string const& viewName) = 0;
    /// The gesture works about a fixed point of the view instead of the
    /// touches.
    virtual void enableFixedCenterPoint(GestureType gestureType, std::string const& viewName) = 0;
    virtual void disableFixedCenterPoint(GestureType gestureType, std::string const& viewName) = 0;
};

}  // namespace varmo::sdk
