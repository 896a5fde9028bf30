#pragma once

#include <string>

#include "varmo/api/protocol/ManagerProtocol.h"
#include "varmo/api/view/ViewTypes.h"

namespace varmo::sdk {

// Panorama views: requests, minimap, camera and gestures.
class PanoramaManagerProtocol : public ManagerProtocol {
public:
    static constexpr char kName[] = "PanoramaManagerProtocol";

    // Posts switching the gesture on or off for the named panorama view.
    virtual void setGestureEnable(bool enable, GestureType gestureType, std::string const& viewName) = 0;
};

}  // namespace varmo::sdk
