#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "varmo/graphics/NameTable.h"

namespace varmo::graphics::effect {

// The specialization constants the engine fills in when it builds a pipeline.
enum class SpecializationConstantType : std::int32_t {
    // The size of a shader's texture arrays.
    MaxTextureDescriptors = 0,
};

// Shader constant name -> kind. A constant with any other name keeps the
// default written in the shader.
inline constexpr auto StringToSpecializationConstantType =
    MakeNameTable<1>(std::array<NameTableEntry<std::string_view, SpecializationConstantType>, 1>{{
        {"MAX_TEXTURE_DESCRIPTORS", SpecializationConstantType::MaxTextureDescriptors},
    }});

}  // namespace varmo::graphics::effect
