/*
 * Builds LOD label layers by handing their options to PoiLayerBase; this class adds no item
 * handling of its own here.
 */
#include "varmo/api/label/LodLabelLayer.h"

#include "varmo/api/label/LabelLayerOptions.h"

namespace varmo::sdk {

LodLabelLayer::LodLabelLayer(LodLabelLayerOptions const& options) : PoiLayerBase(options) {}

std::shared_ptr<LodLabelLayer> LodLabelLayer::create(LodLabelLayerOptions const& options) {
    return detail::Creation<LodLabelLayer>::make(options);
}

}  // namespace varmo::sdk
