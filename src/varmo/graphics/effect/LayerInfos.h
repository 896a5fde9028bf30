#pragma once

#include <vector>

#include "varmo/graphics/effect/IEffectPass.h"

namespace varmo::graphics::effect {

// Appends `info` to a pass's layer list unless the list already holds its
// layer name: a duplicate is refused and logged ("cannot insert duplicated
// layer to pass: %s"), once per refused attempt. Every back end's passes add
// layers through this. Returns whether the layer was added.
bool AddLayerInfo(std::vector<IEffectPass::LayerInfo>& layerInfos, IEffectPass::LayerInfo const& info);

}  // namespace varmo::graphics::effect
