#pragma once

#include <memory>

#include "varmo/app/AppInfo.h"
#include "varmo/app/config/ViewInfoData.h"

namespace varmo::app::config {
class MapViewInfo;
}

namespace varmo::app::factory {

// The view info of a map view, to be handed to the engine's makeView.
std::shared_ptr<config::MapViewInfo> CreateMapViewInfo(config::ViewInfoData const& data, AppInfo const& appInfo);

}  // namespace varmo::app::factory
