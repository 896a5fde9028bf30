/*
 * Makes the look directions and markers that go with a panorama request. The overload chosen sets
 * the type, and the fields that type does not use are filled with 0.0 or null, so readers should
 * look at the type first.
 */
#include "varmo/api/view/WayscopeValues.h"

#include <utility>

namespace varmo::sdk {

std::shared_ptr<WayscopeLookAt> WayscopeLookAt::create(double pan, double tilt) {
    return detail::Creation<WayscopeLookAt>::make(pan, tilt, nullptr, WayscopeLookAtType::PanTilt);
}

// The position is not checked: a null one still gives type Position.
std::shared_ptr<WayscopeLookAt> WayscopeLookAt::create(std::shared_ptr<MapPoint> position) {
    return detail::Creation<WayscopeLookAt>::make(0.0, 0.0, std::move(position),
                                                  WayscopeLookAtType::Position);
}

std::shared_ptr<PanoramaMarker> PanoramaMarker::create(double pan, double tilt) {
    return detail::Creation<PanoramaMarker>::make(PanoramaMarkerType::PanTilt, pan, tilt, nullptr);
}

std::shared_ptr<PanoramaMarker> PanoramaMarker::create(std::shared_ptr<MapPoint> position) {
    return detail::Creation<PanoramaMarker>::make(PanoramaMarkerType::Position, 0.0, 0.0,
                                                  std::move(position));
}

}  // namespace varmo::sdk
