#include <metal_stdlib>
using namespace metal;

// The arguments a pass fills, with member offsets for the tests.
struct VertexIn {
    float2 a_position;
};

struct DrawBlock {
    float4x4 u_mvp;           // 0
    float4 u_view_info;       // 64, a view vector
    float4 u_index_vec;       // 80, reserved without a value
};                            // 96

struct ViewBlock {
    float4x4 u_p;             // 0, view-dependent
    float4 u_view_scale;      // 64, a view vector
    float4 u_viewport;        // 80, view-dependent
};                            // 96

struct MaterialBlock {
    float4 u_specular_color;  // 0
    float4 u_diffuse_color;   // 16
    float4 u_ambient_color;   // 32
    float4 u_view_diffuse;    // 48
};                            // 64

struct Out {
    float4 position [[position]];
    float2 uv;
};

vertex Out vertexFunc(const device VertexIn* vertex_in [[buffer(0)]],
                      constant DrawBlock& draw [[buffer(1)]],
                      constant ViewBlock& view_const [[buffer(2)]],
                      uint vid [[vertex_id]])
{
    Out out;
    float4 p = float4(vertex_in[vid].a_position, 0.0, 1.0);
    out.position = view_const.u_p * draw.u_mvp * p * view_const.u_view_scale + draw.u_view_info * 0.0
                   + draw.u_index_vec * 0.0 + view_const.u_viewport * 0.0;
    out.uv = p.xy;
    return out;
}

fragment float4 fragmentFunc(Out in [[stage_in]],
                             texture2d<float> u_decal_texture [[texture(0)]],
                             sampler u_decal_sampler [[sampler(0)]],
                             constant MaterialBlock& material [[buffer(1)]],
                             constant ViewBlock& frag_const [[buffer(2)]],
                             constant float4& tint [[buffer(3)]])
{
    float4 c = u_decal_texture.sample(u_decal_sampler, in.uv);
    return c * material.u_diffuse_color + material.u_specular_color * 0.0 + material.u_ambient_color * 0.0
           + material.u_view_diffuse * 0.0 + frag_const.u_viewport * 0.0 + tint * 0.0;
}
