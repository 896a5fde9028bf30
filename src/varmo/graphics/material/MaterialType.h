#pragma once

#include <cstdint>

namespace varmo::graphics::material {

// Colour slots of a material, numbered as the material kinds of the shader
// parameters that receive them.
enum class MaterialType : std::int32_t {
    DiffuseColor = 1001,
    AmbientColor = 1002,
    SpecularColor = 1003,
};

}  // namespace varmo::graphics::material
