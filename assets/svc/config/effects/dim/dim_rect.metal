#include <metal_stdlib>
using namespace metal;

// The dimming rectangle, the Metal twin of dim_rect_vs.glsl and
// dim_rect_fs.glsl, statement by statement with the same local names. Vertex
// data arrives as a plain buffer in the P4T layout: the unit plane, which
// the model's scale (2, 2, 1) spreads over (-1, -1) - (1, 1) whatever the
// camera does. It is laid straight onto clip space, not through the lens,
// so its depth stays as written.

struct P4TVertex {
    packed_float4 a_position;
    packed_float2 a_uv;
};

// One block per draw: the model's scale.
struct DimRectVertexUniforms {
    float4 u_scale;
};

struct DimRectVaryings {
    float4 clip [[position]];
    float2 v_uv;
};

vertex DimRectVaryings vertexFunc(const device P4TVertex* vertex_in [[buffer(0)]],
                                  constant DimRectVertexUniforms& uniforms [[buffer(1)]],
                                  uint vid [[vertex_id]])
{
    float4 a_position = float4(vertex_in[vid].a_position);
    float2 a_uv = float2(vertex_in[vid].a_uv);
    float4 u_scale = uniforms.u_scale;
    DimRectVaryings out;

    out.v_uv = a_uv;
    out.clip = float4(a_position.xy * u_scale.xy, 0.0, 1.0);
    return out;
}

// The texel of the rectangle's one-colour image, straight alpha; the alpha
// is the strength of the dimming.
fragment float4 fragmentFunc(DimRectVaryings in [[stage_in]],
                             texture2d<float> u_diffuse_texture [[texture(0)]],
                             sampler u_diffuse_sampler [[sampler(0)]])
{
    float2 v_uv = in.v_uv;

    return u_diffuse_texture.sample(u_diffuse_sampler, v_uv);
}
