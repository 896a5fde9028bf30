/*
 * Appends layers to a pass's list in call order after a linear scan for the name.
 */
#include "varmo/graphics/effect/LayerInfos.h"

#include <algorithm>

#include "varmo/common/Log.h"

namespace varmo::graphics::effect {

bool AddLayerInfo(std::vector<IEffectPass::LayerInfo>& layerInfos, IEffectPass::LayerInfo const& info) {
    // Only names are compared: with "a" held at zOrder 1, "a" at zOrder 5 is refused too.
    bool const taken =
        std::any_of(layerInfos.begin(), layerInfos.end(),
                    [&](IEffectPass::LayerInfo const& held) { return held == info.layerName; });
    if (taken) {
        common::log2Error(common::kTagCore, "cannot insert duplicated layer to pass: %s",
                          info.layerName.c_str());
        return false;
    }
    layerInfos.push_back(info);
    return true;
}

}  // namespace varmo::graphics::effect
