#include <metal_stdlib>
using namespace metal;

// Textured quads (raster tiles, route patterns, arrows), the Metal twin of
// textured_vs.glsl and textured_fs.glsl, statement by statement with the
// same local names. Vertex data arrives as a plain buffer in the PT layout;
// the lens gives depth in [-1, 1] and Metal clips to [0, w], so the vertex
// stage halves z + w.

struct PTVertex {
    packed_float3 a_position;
    packed_float2 a_uv;
};

// One block per draw, one for each stage.
struct TexturedVertexUniforms {
    float4x4 u_mvp;
};

struct TexturedFragmentUniforms {
    float4 u_diffuse_color;
};

struct TexturedVaryings {
    float4 clip [[position]];
    float2 v_uv;
};

vertex TexturedVaryings vertexFunc(const device PTVertex* vertex_in [[buffer(0)]],
                                   constant TexturedVertexUniforms& uniforms [[buffer(1)]],
                                   uint vid [[vertex_id]])
{
    float3 a_position = float3(vertex_in[vid].a_position);
    float2 a_uv = float2(vertex_in[vid].a_uv);
    float4x4 u_mvp = uniforms.u_mvp;
    TexturedVaryings out;

    out.v_uv = a_uv;
    out.clip = u_mvp * float4(a_position, 1.0);
    out.clip.z = (out.clip.z + out.clip.w) * 0.5;
    return out;
}

fragment float4 fragmentFunc(TexturedVaryings in [[stage_in]],
                             constant TexturedFragmentUniforms& uniforms [[buffer(1)]],
                             texture2d<float> u_diffuse_texture [[texture(0)]],
                             sampler u_diffuse_sampler [[sampler(0)]])
{
    float4 u_diffuse_color = uniforms.u_diffuse_color;
    float2 v_uv = in.v_uv;

    return u_diffuse_texture.sample(u_diffuse_sampler, v_uv) * u_diffuse_color;
}
