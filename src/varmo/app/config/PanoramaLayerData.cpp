#include "varmo/app/config/PanoramaLayerData.h"

namespace varmo::app::config {

LayerData MakePanoramaLayerData(Json::Value const& entry) {
    LayerData data;
    data.id = entry["name"].asString();
    data.tileUriData = uri::UriData::MakeUriData(entry["tile"].asString());
    data.configName = entry["layer"].asString();
    data.type = entry["effect"].asString();
    data.terrain = entry["terrain"].asBool();
    data.kind = entry["type"].asString() == "label" ? 1 : 0;
    data.minLevel = entry["min_level"].asInt();
    data.maxLevel = entry["max_level"].asInt();
    return data;
}

}  // namespace varmo::app::config
