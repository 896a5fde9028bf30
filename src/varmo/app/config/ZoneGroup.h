#pragma once

#include <memory>

namespace varmo::scene::layer {
class IZoneLayer;
class IZoneDetail;
}  // namespace varmo::scene::layer

namespace varmo::app::config {

// A zone layer and the detail-zone layer that belongs to it.
struct ZoneGroup {
    std::shared_ptr<scene::layer::IZoneLayer> zoneLayer;
    std::shared_ptr<scene::layer::IZoneDetail> zoneDetail;
};

}  // namespace varmo::app::config
