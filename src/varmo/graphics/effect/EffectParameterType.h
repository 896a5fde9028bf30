#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "varmo/graphics/NameTable.h"

namespace varmo::graphics::effect {

// The kind of a shader parameter. Kinds fall into sections by number range;
// the *End and *Begin markers bound the sections and share numbers with real
// kinds where a section is full. Shaders meet the engine by the names in the
// tables below, never by these numbers.
enum class EffectParameterType : std::int32_t {
    // Textures: the texture bound at the texture layer of the same number.
    ScreenTexture = 0,
    DecalTexture = 1,
    DepthTexture = 2,
    DiffuseTexture = 3,
    DiffuseTexture2 = 4,
    DiffuseTexture3 = 5,
    DiffuseTexture4 = 6,
    TextureEnd = 6,

    // Reserved per-draw values, computed by the pass for each renderable.
    Mvp = 10,
    PureM = 11,
    M = 12,
    P = 13,
    V = 14,
    Mv = 15,
    Vp = 16,
    Translation = 17,
    Scale = 18,
    RefCenter = 20,
    InvP = 21,
    InvV = 22,
    DecalRefZAndClipScale = 23,
    ExtrudeWeight = 30,
    TexelIncrement = 31,
    Viewport = 32,
    CameraLense = 34,
    ViewDirection = 35,
    LightDirection = 36,
    IndexVec = 37,
    Index1 = 38,
    Index2 = 39,
    ReservedParameterEnd = 100,

    // Samplers, one per texture kind in the same order.
    ScreenSampler = 200,
    DecalSampler = 201,
    DepthSampler = 202,
    DiffuseSampler = 203,
    DiffuseSampler2 = 204,
    DiffuseSampler3 = 205,
    DiffuseSampler4 = 206,
    SamplerEnd = 206,

    // Material colours.
    DiffuseColor = 1001,
    AmbientColor = 1002,
    SpecularColor = 1003,
    MaterialEnd = 2000,

    // Per-renderable vectors.
    PixelRotation = 2001,
    PixelTranslationScale = 2002,
    PixelAnchor = 2003,
    PaletteInfo = 2004,
    SpriteSpace = 2005,
    VectorParameterEnd = 3000,

    // Per-renderable matrices.
    MatrixParameterBegin = 3001,
    PixelMatrix = 3001,
    RMatrix = 3002,
    SpriteMatrix = 3003,
    MatrixParameterEnd = 4000,

    // View vectors.
    ViewDiffuse = 4001,
    ViewScale = 4002,
    ViewInfo = 4003,
    ViewLevel = 4004,
    DimmedColor = 4005,
    ViewVectorParameterEnd = 5000,

    // One float from the renderable's vector table, outside every section.
    DistanceMax = 5001,
};

// Section tests. The ranges are inclusive and take in their markers.
constexpr bool IsTextureParameter(EffectParameterType kind) noexcept {
    return static_cast<std::int32_t>(kind) >= 0 && static_cast<std::int32_t>(kind) <= 6;
}
constexpr bool IsReservedParameter(EffectParameterType kind) noexcept {
    return static_cast<std::int32_t>(kind) >= 10 && static_cast<std::int32_t>(kind) <= 100;
}
constexpr bool IsSamplerParameter(EffectParameterType kind) noexcept {
    return static_cast<std::int32_t>(kind) >= 200 && static_cast<std::int32_t>(kind) <= 206;
}
constexpr bool IsMaterialParameter(EffectParameterType kind) noexcept {
    return static_cast<std::int32_t>(kind) >= 1001 && static_cast<std::int32_t>(kind) <= 2000;
}
constexpr bool IsVectorParameter(EffectParameterType kind) noexcept {
    return static_cast<std::int32_t>(kind) >= 2001 && static_cast<std::int32_t>(kind) <= 3000;
}
constexpr bool IsMatrixParameter(EffectParameterType kind) noexcept {
    return static_cast<std::int32_t>(kind) >= 3001 && static_cast<std::int32_t>(kind) <= 4000;
}
constexpr bool IsViewVectorParameter(EffectParameterType kind) noexcept {
    return static_cast<std::int32_t>(kind) >= 4001 && static_cast<std::int32_t>(kind) <= 5000;
}
// The reserved kinds computed from a renderable's model transform; every
// other reserved kind holds for a whole view.
constexpr bool IsModelParameter(EffectParameterType kind) noexcept {
    switch (kind) {
        case EffectParameterType::Mvp:
        case EffectParameterType::PureM:
        case EffectParameterType::M:
        case EffectParameterType::Mv:
        case EffectParameterType::Translation:
        case EffectParameterType::Scale:
            return true;
        default:
            return false;
    }
}

namespace detail {

using EffectParameterRow = NameTableEntry<std::string_view, EffectParameterType>;
using enum EffectParameterType;

// Order matters: both tables keep the first row of a repeated key, which is
// why kind 3001 is named after its marker and kind 6 after its texture. The
// doubled first rows of the sections are kept as they are.
inline constexpr std::array<EffectParameterRow, 67> kEffectParameterRows{{
    {"u_screen_texture", ScreenTexture},
    {"u_screen_texture", ScreenTexture},
    {"u_decal_texture", DecalTexture},
    {"u_depth_texture", DepthTexture},
    {"u_diffuse_texture", DiffuseTexture},
    {"u_diffuse_texture2", DiffuseTexture2},
    {"u_diffuse_texture3", DiffuseTexture3},
    {"u_diffuse_texture4", DiffuseTexture4},
    {"TEXTURE_END", TextureEnd},

    {"u_mvp", Mvp},
    {"u_mvp", Mvp},
    {"u_pure_m", PureM},
    {"u_m", M},
    {"u_mv", Mv},
    {"u_translation", Translation},
    {"u_scale", Scale},
    {"u_ref_center", RefCenter},
    {"u_inv_p", InvP},
    {"u_inv_v", InvV},
    {"u_decal_ref_z_and_clip_scale", DecalRefZAndClipScale},
    {"u_p", P},
    {"u_v", V},
    {"u_vp", Vp},
    {"u_extrude_weight", ExtrudeWeight},
    {"u_texel_increment", TexelIncrement},
    {"u_viewport", Viewport},
    {"u_camera_lense", CameraLense},
    {"u_view_direction", ViewDirection},
    {"u_light_direction", LightDirection},
    {"u_index_vec", IndexVec},
    {"u_index1", Index1},
    {"u_index2", Index2},
    {"RESERVED_PARAMETER_END", ReservedParameterEnd},

    {"u_screen_sampler", ScreenSampler},
    {"u_screen_sampler", ScreenSampler},
    {"u_decal_sampler", DecalSampler},
    {"u_depth_sampler", DepthSampler},
    {"u_diffuse_sampler", DiffuseSampler},
    {"u_diffuse_sampler2", DiffuseSampler2},
    {"u_diffuse_sampler3", DiffuseSampler3},
    {"u_diffuse_sampler4", DiffuseSampler4},
    {"SAMPLER_END", SamplerEnd},

    {"u_diffuse_color", DiffuseColor},
    {"u_diffuse_color", DiffuseColor},
    {"u_ambient_color", AmbientColor},
    {"u_specular_color", SpecularColor},
    {"MATERIAL_END", MaterialEnd},

    {"u_pixel_rotation", PixelRotation},
    {"u_pixel_rotation", PixelRotation},
    {"u_pixel_translation_scale", PixelTranslationScale},
    {"u_pixel_anchor", PixelAnchor},
    {"u_palette_info", PaletteInfo},
    {"u_sprite_space", SpriteSpace},
    {"VECTOR_PARAMETER_END", VectorParameterEnd},

    {"MATRIX_PARAMETER_BEGIN", MatrixParameterBegin},
    {"u_pixel_matrix", PixelMatrix},
    {"u_r_matrix", RMatrix},
    {"u_sprite_matrix", SpriteMatrix},
    {"MATRIX_PARAMETER_END", MatrixParameterEnd},

    {"u_view_diffuse", ViewDiffuse},
    {"u_view_diffuse", ViewDiffuse},
    {"u_view_scale", ViewScale},
    {"u_view_info", ViewInfo},
    {"u_view_level", ViewLevel},
    {"u_dimmed_color", DimmedColor},
    {"VIEW_VECTOR_PARAMETER_END", ViewVectorParameterEnd},

    {"u_distance_max", DistanceMax},
}};

}  // namespace detail

// Shader parameter name -> kind (61 names).
inline constexpr auto StringToEffectParameterType = MakeNameTable<61>(detail::kEffectParameterRows);
// Kind -> shader parameter name (58 kinds).
inline constexpr auto EffectParameterTypeToString =
    MakeNameTable<58>(SwapNameTableRows(detail::kEffectParameterRows));

}  // namespace varmo::graphics::effect
