#pragma once

#include <cstdint>

namespace varmo::graphics::texture {

// Texture slot of a material or pass. Each value equals the texture kind of
// the shader parameter that receives the texture bound there.
enum class TextureLayer : std::int32_t {
    Screen = 0,
    Decal = 1,
    Depth = 2,
    Diffuse = 3,
    Diffuse2 = 4,
    Diffuse3 = 5,
    Diffuse4 = 6,
};

}  // namespace varmo::graphics::texture
