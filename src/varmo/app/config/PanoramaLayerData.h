#pragma once

#include <json/value.h>

#include "varmo/app/config/LayerData.h"

namespace varmo::app::config {

// One entry of a panorama configuration's "layers" in the panorama view
// document. Every key is read leniently (absent: "", false, 0):
// "name" the id of every layer made from it, "tile" its tile address,
// "layer" the layer file under "svc/config/layers/" (kept as configName),
// "effect" the name the technique's passes are looked up by (kept as type),
// "terrain", "type" ("label" sets kind 1), "min_level" and "max_level".
// A value of the wrong JSON type raises Json::LogicError; the document
// reading contains it.
LayerData MakePanoramaLayerData(Json::Value const& entry);

}  // namespace varmo::app::config
