#pragma once

#include <string>

#include "varmo/api/protocol/ManagerProtocol.h"
#include "varmo/api/view/ViewTypes.h"

namespace varmo::sdk {

/// Gesture settings of map views. Each is posted and runs in a later frame;
/// main thread only; each throws QMInitializeException while the engine is
/// not prepared.
class MapMultitouchNavigationManagerProtocol : public ManagerProtocol {
public:
    /// The name the engine interface answers this protocol under.
    static constexpr char kName[] = "MapMultitouchNavigationManagerProtocol";

    /// Posts switching the gesture on or off for the named map view.
    virtual void setGestureEnable(bool enable, GestureType gestureType, std::string const& viewName) = 0;
    /// The gesture works about a fixed point of the view instead of the
    /// touches, or again about the touches.
    ///@{
    virtual void enableFixedCenterPoint(GestureType gestureType, std::string const& viewName) = 0;
    virtual void disableFixedCenterPoint(GestureType gestureType, std::string const& viewName) = 0;
    ///@}
};

}  // namespace varmo::sdk
