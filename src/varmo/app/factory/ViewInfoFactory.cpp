#include "varmo/app/factory/ViewInfoFactory.h"

#include "varmo/app/config/ViewInfoBase.h"

namespace varmo::app::factory {

std::shared_ptr<config::MapViewInfo> CreateMapViewInfo(config::ViewInfoData const& data, AppInfo const& /*appInfo*/) {
    // A map view info needs only its request record.
    return std::make_shared<config::MapViewInfo>(data);
}

}  // namespace varmo::app::factory
