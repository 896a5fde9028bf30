#pragma once

#include <cstdint>

namespace varmo::graphics::texture {

// Sampler slot, the companion of TextureLayer. Each value equals the sampler
// kind of the shader parameter that receives the sampler bound there.
enum class SamplerLayer : std::int32_t {
    Screen = 200,
    Decal = 201,
    Depth = 202,
    Diffuse = 203,
    Diffuse2 = 204,
    Diffuse3 = 205,
    Diffuse4 = 206,
};

}  // namespace varmo::graphics::texture
