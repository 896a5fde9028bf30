#include <metal_stdlib>
using namespace metal;

// A screen quad: "PT" vertices, one per-draw block and the screen texture.
struct QuadVertex {
    packed_float3 a_position;
    packed_float2 a_uv;
};

struct DrawBlock {
    float4x4 u_mvp;
};

struct Out {
    float4 position [[position]];
    float2 uv;
};

vertex Out vertexFunc(const device QuadVertex* vertex_in [[buffer(0)]],
                      constant DrawBlock& draw [[buffer(1)]],
                      uint vid [[vertex_id]])
{
    Out out;
    out.position = draw.u_mvp * float4(float3(vertex_in[vid].a_position), 1.0);
    out.uv = float2(vertex_in[vid].a_uv);
    return out;
}

fragment float4 fragmentFunc(Out in [[stage_in]],
                             texture2d<float> u_screen_texture [[texture(0)]],
                             sampler u_screen_sampler [[sampler(0)]])
{
    return u_screen_texture.sample(u_screen_sampler, in.uv);
}
