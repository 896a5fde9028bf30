#include <metal_stdlib>
using namespace metal;

// Extruded buildings, the Metal twin of building_vs.glsl and
// building_fs.glsl, statement by statement with the same local names.
// Vertex data arrives as a plain buffer in the VMVertex layout; the lens
// gives depth in [-1, 1] and Metal clips to [0, w], so the vertex stage
// halves z + w.

struct VMVertex {
    packed_float4 a_position;
    packed_short2 a_uv;
    packed_char4 a_normal;
};

// One block per draw.
struct BuildingUniforms {
    float4x4 u_mvp;
    float4 u_palette_info;
    float4 u_diffuse_color;
};

// One block per frame: the view's values.
struct BuildingViewConstants {
    float4 u_view_scale;
    float4 u_view_level;
};

struct BuildingVaryings {
    float4 clip [[position]];
    float4 v_color;
};

// A unit vector whose z is 0.8: with 0.6 + 0.5 |n.L| the roof comes out at
// exactly 1, walls facing y at 0.84 and walls facing x at 0.78.
constant float3 kLight = float3(0.36, 0.48, 0.8);
constant float kAmbient = 0.6;
constant float kDiffuse = 0.5;

static float4 paletteTexel(texture2d<float> u_diffuse_texture, sampler u_diffuse_sampler, float4 u_palette_info,
                           float2 base, float column, float row) {
    return u_diffuse_texture.sample(u_diffuse_sampler, base + float2(column, row) * u_palette_info.xy, level(0.0));
}

vertex BuildingVaryings vertexFunc(const device VMVertex* vertex_in [[buffer(0)]],
                                   constant BuildingUniforms& uniforms [[buffer(1)]],
                                   constant BuildingViewConstants& view_const [[buffer(2)]],
                                   texture2d<float> u_diffuse_texture [[texture(0)]],
                                   sampler u_diffuse_sampler [[sampler(0)]],
                                   uint vid [[vertex_id]])
{
    float4 a_position = float4(vertex_in[vid].a_position);
    float2 a_uv = float2(short2(vertex_in[vid].a_uv));
    float4 a_normal = float4(char4(vertex_in[vid].a_normal));
    float4x4 u_mvp = uniforms.u_mvp;
    float4 u_palette_info = uniforms.u_palette_info;
    float4 u_diffuse_color = uniforms.u_diffuse_color;
    float4 u_view_scale = view_const.u_view_scale;
    float4 u_view_level = view_const.u_view_level;
    BuildingVaryings out;

    float2 base = a_uv / 16384.0;
    // Row 2's alpha is 0 in a per-level cell and 255 in a single-level one.
    bool perLevel =
        floor(paletteTexel(u_diffuse_texture, u_diffuse_sampler, u_palette_info, base, 0.0, 2.0).a * 255.0 + 0.5) <
        128.0;
    float column = perLevel ? max(0.0, floor(u_view_level.x)) : 0.0;
    float4 fill = paletteTexel(u_diffuse_texture, u_diffuse_sampler, u_palette_info, base, column, 0.0);

    // Normals are signed bytes; a degenerate wall has none and gets the
    // ambient share only.
    float normalLength = length(a_normal.xyz);
    float facing = normalLength > 0.5 ? abs(dot(a_normal.xyz / normalLength, kLight)) : 0.0;
    float shade = min(kAmbient + kDiffuse * facing, 1.0);
    out.v_color = float4(fill.rgb * shade, fill.a) * u_diffuse_color;

    out.clip = u_mvp * float4(a_position.xy, a_position.z * u_view_scale.z, 1.0);
    out.clip.z = (out.clip.z + out.clip.w) * 0.5;
    return out;
}

fragment float4 fragmentFunc(BuildingVaryings in [[stage_in]])
{
    return in.v_color;
}
