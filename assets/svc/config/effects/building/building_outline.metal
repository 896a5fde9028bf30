#include <metal_stdlib>
using namespace metal;

// Building outlines (line lists along roof edges and sharp corners), the
// Metal twin of building_outline_vs.glsl and building_outline_fs.glsl,
// statement by statement with the same local names. Vertex data arrives as
// a plain buffer in the VMOVertex layout. The depth pull is taken in the
// lens's [-1, 1] range first, then z + w is halved for Metal's [0, w], so
// the pulled depth lands where the other back end puts it.

struct VMOVertex {
    packed_float4 a_position;
    packed_short2 a_uv;
};

// One block per draw.
struct OutlineUniforms {
    float4x4 u_mvp;
    float4 u_palette_info;
    float4 u_diffuse_color;
};

// One block per frame: the view's values.
struct OutlineViewConstants {
    float4 u_view_scale;
    float4 u_view_level;
};

struct OutlineVaryings {
    float4 clip [[position]];
    float4 v_color;
};

constant float kDepthPull = 0.002;

static float4 paletteTexel(texture2d<float> u_diffuse_texture, sampler u_diffuse_sampler, float4 u_palette_info,
                           float2 base, float column, float row) {
    return u_diffuse_texture.sample(u_diffuse_sampler, base + float2(column, row) * u_palette_info.xy, level(0.0));
}

vertex OutlineVaryings vertexFunc(const device VMOVertex* vertex_in [[buffer(0)]],
                                  constant OutlineUniforms& uniforms [[buffer(1)]],
                                  constant OutlineViewConstants& view_const [[buffer(2)]],
                                  texture2d<float> u_diffuse_texture [[texture(0)]],
                                  sampler u_diffuse_sampler [[sampler(0)]],
                                  uint vid [[vertex_id]])
{
    float4 a_position = float4(vertex_in[vid].a_position);
    float2 a_uv = float2(short2(vertex_in[vid].a_uv));
    float4x4 u_mvp = uniforms.u_mvp;
    float4 u_palette_info = uniforms.u_palette_info;
    float4 u_diffuse_color = uniforms.u_diffuse_color;
    float4 u_view_scale = view_const.u_view_scale;
    float4 u_view_level = view_const.u_view_level;
    OutlineVaryings out;

    float2 base = a_uv / 16384.0;
    bool perLevel =
        floor(paletteTexel(u_diffuse_texture, u_diffuse_sampler, u_palette_info, base, 0.0, 2.0).a * 255.0 + 0.5) <
        128.0;
    float column = perLevel ? max(0.0, floor(u_view_level.x)) : 0.0;
    out.v_color = paletteTexel(u_diffuse_texture, u_diffuse_sampler, u_palette_info, base, column, 1.0) * u_diffuse_color;

    float4 position = u_mvp * float4(a_position.xy, a_position.z * u_view_scale.z, 1.0);
    position.z -= kDepthPull * position.w;
    out.clip = position;
    out.clip.z = (out.clip.z + out.clip.w) * 0.5;
    return out;
}

fragment float4 fragmentFunc(OutlineVaryings in [[stage_in]])
{
    return in.v_color;
}
