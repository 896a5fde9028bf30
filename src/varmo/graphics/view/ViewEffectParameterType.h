#pragma once

#include <cstdint>

namespace varmo::graphics::view {

// The view vectors a render view keeps; numbered as the shader parameter
// kinds that receive them.
enum class ViewEffectParameterType : std::int32_t {
    ViewDiffuse = 4001,
    ViewScale = 4002,
    ViewInfo = 4003,
    ViewLevel = 4004,
    DimmedColor = 4005,
};

}  // namespace varmo::graphics::view
