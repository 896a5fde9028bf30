#pragma once

#include <vulkan/vulkan.h>

#include <algorithm>
#include <cstdint>

#include "varmo/base/toolkit/RectangleT.h"

namespace varmo::graphics {

// The part of a viewport rectangle that lies on a width x height target: the
// offset is clamped into [0, width] x [0, height] and the extent to what
// remains from there, so that offset plus extent never passes the target.
// A side that comes out negative or zero is 0.
inline VkRect2D ClampRenderArea(base::toolkit::RectangleT<int> const& viewport, std::int32_t width,
                                std::int32_t height) {
    auto const positive = [](std::int32_t value) { return value > 0 ? value : 0; };
    std::int32_t const x = positive(std::min(viewport.x, width));
    std::int32_t const y = positive(std::min(viewport.y, height));
    std::int32_t const w = positive(std::min(viewport.width, width - x));
    std::int32_t const h = positive(std::min(viewport.height, height - y));
    return {{x, y}, {static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)}};
}

// The overlap of a viewport rectangle with a render area; an empty overlap
// has a zero extent.
inline VkRect2D IntersectRenderArea(base::toolkit::RectangleT<int> const& viewport, VkRect2D const& area) {
    std::int64_t const left = std::max<std::int64_t>(viewport.x, area.offset.x);
    std::int64_t const top = std::max<std::int64_t>(viewport.y, area.offset.y);
    std::int64_t const right = std::min<std::int64_t>(std::int64_t{viewport.x} + viewport.width,
                                                      std::int64_t{area.offset.x} + area.extent.width);
    std::int64_t const bottom = std::min<std::int64_t>(std::int64_t{viewport.y} + viewport.height,
                                                       std::int64_t{area.offset.y} + area.extent.height);
    if (right <= left || bottom <= top) {
        return {{area.offset.x, area.offset.y}, {0, 0}};
    }
    return {{static_cast<std::int32_t>(left), static_cast<std::int32_t>(top)},
            {static_cast<std::uint32_t>(right - left), static_cast<std::uint32_t>(bottom - top)}};
}

// The viewport over a render area with y pointing up: it starts at the
// area's bottom edge and has a negative height.
inline VkViewport FlippedViewport(VkRect2D const& area) {
    VkViewport viewport{};
    viewport.x = static_cast<float>(area.offset.x);
    viewport.y = static_cast<float>(area.offset.y) + static_cast<float>(area.extent.height);
    viewport.width = static_cast<float>(area.extent.width);
    viewport.height = -static_cast<float>(area.extent.height);
    viewport.minDepth = 0.0f;
    viewport.maxDepth = 1.0f;
    return viewport;
}

}  // namespace varmo::graphics
