#include "varmo/api/view/WayscopeValues.h"

#include <utility>

namespace varmo::sdk {

std::shared_ptr<WayscopeLookAt> WayscopeLookAt::create(double pan, double tilt) {
    return std::shared_ptr<WayscopeLookAt>(new WayscopeLookAt(pan, tilt, nullptr, WayscopeLookAtType::PanTilt));
}

std::shared_ptr<WayscopeLookAt> WayscopeLookAt::create(std::shared_ptr<MapPoint> position) {
    return std::shared_ptr<WayscopeLookAt>(
        new WayscopeLookAt(0.0, 0.0, std::move(position), WayscopeLookAtType::Position));
}

std::shared_ptr<PanoramaMarker> PanoramaMarker::create(double pan, double tilt) {
    return std::shared_ptr<PanoramaMarker>(new PanoramaMarker(PanoramaMarkerType::PanTilt, pan, tilt, nullptr));
}

std::shared_ptr<PanoramaMarker> PanoramaMarker::create(std::shared_ptr<MapPoint> position) {
    return std::shared_ptr<PanoramaMarker>(
        new PanoramaMarker(PanoramaMarkerType::Position, 0.0, 0.0, std::move(position)));
}

}  // namespace varmo::sdk
