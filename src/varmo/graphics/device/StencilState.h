#pragma once

#include <cstdint>

#include "varmo/graphics/GraphicsEnums.h"

namespace varmo::graphics::device {

// The stencil settings of a pass. With `enabled` false the test is off and
// the other fields are not applied. Contexts skip a state equal to the last
// one they applied, so equality covers every field.
struct StencilState {
    bool enabled;
    std::uint32_t writeMask;
    CompareMode compare;
    std::int32_t reference;
    std::uint32_t readMask;
    StencilOperation stencilFailOperation;
    StencilOperation depthFailOperation;
    StencilOperation passOperation;

    constexpr StencilState(bool enabled_, std::uint32_t writeMask_, CompareMode compare_,
                           std::int32_t reference_, std::uint32_t readMask_,
                           StencilOperation stencilFailOperation_, StencilOperation depthFailOperation_,
                           StencilOperation passOperation_) noexcept
        : enabled(enabled_),
          writeMask(writeMask_),
          compare(compare_),
          reference(reference_),
          readMask(readMask_),
          stencilFailOperation(stencilFailOperation_),
          depthFailOperation(depthFailOperation_),
          passOperation(passOperation_) {}

    constexpr bool operator==(StencilState const&) const noexcept = default;
};

}  // namespace varmo::graphics::device
