#pragma once

#include <cstdint>

#include "varmo/graphics/GraphicsEnums.h"

namespace varmo::graphics {

// A sampler description; devices keep one sampler object per toKey().
struct SamplerType {
    SamplerFilterType minFilter;
    SamplerFilterType magFilter;
    SamplerWrapType wrapS;
    SamplerWrapType wrapT;
    bool mipmap;

    constexpr SamplerType(SamplerFilterType minFilter_, SamplerFilterType magFilter_, SamplerWrapType wrapS_,
                          SamplerWrapType wrapT_, bool mipmap_) noexcept
        : minFilter(minFilter_), magFilter(magFilter_), wrapS(wrapS_), wrapT(wrapT_), mipmap(mipmap_) {}

    // The decimal digits hold min, mag, wrapS and wrapT; the sum is a multiple
    // of 10, so or-ing the mipmap flag adds exactly 1.
    constexpr std::uint32_t toKey() const noexcept {
        auto const digits =
            static_cast<std::uint32_t>(minFilter) * 10000u + static_cast<std::uint32_t>(magFilter) * 1000u +
            static_cast<std::uint32_t>(wrapS) * 100u + static_cast<std::uint32_t>(wrapT) * 10u;
        return digits | (mipmap ? 1u : 0u);
    }

    constexpr bool operator==(SamplerType const&) const noexcept = default;
};

}  // namespace varmo::graphics
