#include <metal_stdlib>
using namespace metal;

/* One of each argument the engine reflects, and one that the functions
   never use. Offsets are noted for the tests that read them. */
#define ALPHA_SCALE 0.5
#define DRAW_SLOT 1

struct VertexInput {
    short4 a_position_s;      // 0
    float a_weight;           // 8, not an attribute name
    uchar2 a_uv_b;            // 12
};                            // 16 bytes

struct VertexOut {
    float4 position [[position]];
    float2 uv;
};

struct DrawUniforms {
    float4x4 u_mvp;           // 0
    float3 u_not_a_parameter; // 64
    float4 u_diffuse_color;   // 80
    float u_extrude_weight;   // 96
};                            // 112 bytes, aligned to 16

struct ViewConstants {
    float4 u_view_info;       // 0
    float2 u_viewport;        // 16
};                            // 32 bytes

static float2 toUv(uchar2 uv) {
    return float2(uv) / 255.0;
}

vertex VertexOut vertexFunc(const device VertexInput* vertex_in [[buffer(0)]],
                            constant DrawUniforms& draw [[buffer(DRAW_SLOT)]],
                            constant ViewConstants& view_const [[buffer(2)]],
                            constant float4& tint [[buffer(3)]],
                            constant DrawUniforms& spare [[buffer(4)]],
                            uint vid [[vertex_id]])
{
    VertexOut out;
    VertexInput v = vertex_in[vid];
    out.position = draw.u_mvp * float4(float2(v.a_position_s.xy), 0.0, 1.0) * view_const.u_view_info;
    out.uv = toUv(v.a_uv_b) + tint.xy;
    return out;
}

fragment float4 fragmentFunc(VertexOut in [[stage_in]],
                             texture2d<float> u_decal_texture [[texture(0)]],
                             sampler u_decal_sampler [[sampler(0)]],
                             texture2d<float, access::sample> u_custom_texture [[texture(1)]],
                             sampler u_custom_sampler [[sampler(1)]],
                             constant DrawUniforms& draw [[buffer(1)]])
{
    float4 c = u_decal_texture.sample(u_decal_sampler, in.uv);
    c += u_custom_texture.sample(u_custom_sampler, in.uv);
    return c * draw.u_diffuse_color * ALPHA_SCALE;
}
