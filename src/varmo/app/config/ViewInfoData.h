#pragma once

#include <cstdint>
#include <string>

namespace varmo::app::config {

// The request record of one view: which view-information document to fetch
// and how.
struct ViewInfoData {
    // 1 map view, 2 panorama view.
    std::int32_t viewType = 1;
    std::string viewKind = "map";
    std::string appName = "varmomap";
    std::string requestTime;
    std::int32_t timeout = 2000;
    // The initial style id of the view.
    std::string viewInfoName = "default";
    // Not 0 selects the service address of the view-information service.
    std::int32_t serviceStage = 0;
    // The level the camera of a new view starts at once the first document
    // is built, held to the document's levels; below 0 leaves the camera
    // where the view was made.
    std::int32_t startLevel = -1;
};

}  // namespace varmo::app::config
