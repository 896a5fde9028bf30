#pragma once

#include <cstdint>
#include <memory>

#include "varmo/graphics/GraphicsEnums.h"

namespace varmo::graphics::texture {

// Binds one sampler uniform of a program to a texture unit; the unit equals
// the texture layer of the uniform. Location -1 means the program lacks it.
struct Sampler {
    TextureTargetType target = TextureTargetType::TargetNone;
    std::uint32_t unit = 0;
    std::int32_t location = -1;

    Sampler() = default;
    Sampler(TextureTargetType target_, std::uint32_t unit_, std::int32_t location_)
        : target(target_), unit(unit_), location(location_) {}
    explicit Sampler(std::shared_ptr<Sampler> const& other)
        : target(other->target), unit(other->unit), location(other->location) {}
};

}  // namespace varmo::graphics::texture
