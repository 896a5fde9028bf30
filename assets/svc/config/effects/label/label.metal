#include <metal_stdlib>
using namespace metal;

// Label pages, the Metal twin of label_vs.glsl and label_fs.glsl, statement
// by statement with the same local names. Vertex data arrives as a plain
// buffer in the P4Cb4 layout: quads already in screen pixels from the
// viewport's top-left (y downwards), texture coordinates into the page, and
// colour bytes (dimmed flag, 255, 255, alpha). The quads are not projected
// by the lens, so their depth stays as written. The page coordinates, the
// dimmed flag and the alpha travel in one varying, as in the GLSL pair.

struct P4Cb4Vertex {
    packed_float4 a_position;
    packed_uchar4 a_color;
};

// One block per frame: the view's values.
struct LabelViewConstants {
    float4 u_viewport;
    float4 u_dimmed_color;
};

struct LabelVaryings {
    float4 clip [[position]];
    float4 v_uv_tint;
};

vertex LabelVaryings vertexFunc(const device P4Cb4Vertex* vertex_in [[buffer(0)]],
                                constant LabelViewConstants& view_const [[buffer(1)]],
                                uint vid [[vertex_id]])
{
    float4 a_position = float4(vertex_in[vid].a_position);
    float4 a_color = float4(uchar4(vertex_in[vid].a_color));
    float4 u_viewport = view_const.u_viewport;
    LabelVaryings out;

    out.v_uv_tint = float4(a_position.zw, a_color.x, a_color.w / 255.0);
    out.clip = float4(2.0 * a_position.x * u_viewport.x - 1.0, 1.0 - 2.0 * a_position.y * u_viewport.y, 0.0, 1.0);
    return out;
}

fragment float4 fragmentFunc(LabelVaryings in [[stage_in]],
                             constant LabelViewConstants& view_const [[buffer(1)]],
                             texture2d<float> u_diffuse_texture [[texture(0)]],
                             sampler u_diffuse_sampler [[sampler(0)]])
{
    float4 v_uv_tint = in.v_uv_tint;
    float4 u_dimmed_color = view_const.u_dimmed_color;

    float4 texel = u_diffuse_texture.sample(u_diffuse_sampler, v_uv_tint.xy);
    float3 tint = v_uv_tint.z > 0.5 ? u_dimmed_color.rgb : float3(1.0);
    return float4(texel.rgb * tint, texel.a * v_uv_tint.w);
}
