#include <metal_stdlib>
using namespace metal;

// The panorama sphere, the Metal twin of sphere_vs.glsl and sphere_fs.glsl,
// statement by statement with the same local names. Vertex data arrives as
// a plain buffer in the PTD layout: unit-radius positions pushed out to the
// distance the shape carries, the texel of the shape's own image, and a
// panorama-wide coordinate (a_uv2) that serves look-ups on the CPU and is
// not read here. The lens gives depth in [-1, 1] and Metal clips to [0, w],
// so the vertex stage halves z + w.

struct PTDVertex {
    packed_float3 a_position;
    packed_float2 a_uv;
    packed_float2 a_uv2;
};

// One block per draw, one for each stage.
struct SphereVertexUniforms {
    float4x4 u_mvp;
    float u_distance_max;
};

struct SphereFragmentUniforms {
    float4 u_diffuse_color;
};

struct SphereVaryings {
    float4 clip [[position]];
    float2 v_uv;
};

vertex SphereVaryings vertexFunc(const device PTDVertex* vertex_in [[buffer(0)]],
                                 constant SphereVertexUniforms& uniforms [[buffer(1)]],
                                 uint vid [[vertex_id]])
{
    float3 a_position = float3(vertex_in[vid].a_position);
    float2 a_uv = float2(vertex_in[vid].a_uv);
    float4x4 u_mvp = uniforms.u_mvp;
    float u_distance_max = uniforms.u_distance_max;
    SphereVaryings out;

    out.v_uv = a_uv;
    out.clip = u_mvp * float4(a_position * u_distance_max, 1.0);
    out.clip.z = (out.clip.z + out.clip.w) * 0.5;
    return out;
}

// The image's colour at the material's alpha: a tile whose image is missing
// comes with alpha 0 and lets the preview under it show.
fragment float4 fragmentFunc(SphereVaryings in [[stage_in]],
                             constant SphereFragmentUniforms& uniforms [[buffer(1)]],
                             texture2d<float> u_diffuse_texture [[texture(0)]],
                             sampler u_diffuse_sampler [[sampler(0)]])
{
    float4 u_diffuse_color = uniforms.u_diffuse_color;
    float2 v_uv = in.v_uv;

    return float4(u_diffuse_texture.sample(u_diffuse_sampler, v_uv).rgb, u_diffuse_color.a);
}
