#pragma once

// What the label bridge's sources share: how host integers narrow and how a
// POI is found by its layer type. Internal to the bridge.

#include <cstdint>
#include <memory>
#include <string>

#include "varmo/api/label/LabelTypes.h"
#include "varmo/app/api/MapLabelManager.h"
#include "varmo/app/api/label/IPointLabel.h"
#include "varmo/app/api/label/style/TextLineStyleData.h"

namespace varmo::sdk {
class TextStyle;
}

namespace varmo::bridge::label_bridge {

// Public integers keep their low 32 bits on the way to the engine.
constexpr std::int32_t low32(std::int64_t value) {
    return static_cast<std::int32_t>(value);
}

template <class Enum>
constexpr std::int32_t low32Of(Enum value) {
    return low32(static_cast<std::int64_t>(value));
}

// The POI of a label layer (type Label) or LOD layer (type Lod); null for
// another type. The engine answers an id it does not hold with a placeholder.
inline std::shared_ptr<app::api::label::IPointLabel> poiOf(app::api::MapLabelManager& labels,
                                                           std::string const& layerID, sdk::LabelLayerType layerType,
                                                           std::string const& poiID) {
    if (layerType == sdk::LabelLayerType::Label) {
        return labels.getGroup(layerID)->getLabel(poiID);
    }
    if (layerType == sdk::LabelLayerType::Lod) {
        return labels.getLodGroup(layerID)->getLabel(poiID);
    }
    return nullptr;
}

// What every text line takes from a host text style: font, size, colours
// and outline; the other values stay the record's start values.
app::api::label::style::TextLineStyleData textLineStyleBaseOf(sdk::TextStyle const& text);

}  // namespace varmo::bridge::label_bridge
