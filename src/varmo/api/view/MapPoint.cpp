#include "varmo/api/view/MapPoint.h"

namespace varmo::sdk {

std::shared_ptr<MapPoint> MapPoint::create() {
    return detail::Creation<MapPoint>::make();
}

std::shared_ptr<MapPoint> MapPoint::create(double longitude, double latitude) {
    auto point = create();
    point->setWgsCoord(GeoCoordinate{longitude, latitude});
    return point;
}

std::shared_ptr<MapPoint> MapPoint::create(std::shared_ptr<MapPoint const> const& from) {
    auto point = create();
    point->setValueFrom(from);
    return point;
}

void MapPoint::setValueFrom(std::shared_ptr<MapPoint const> const& other) {
    if (other) {
        wgs_ = other->wgs_;
    }
}

}  // namespace varmo::sdk
