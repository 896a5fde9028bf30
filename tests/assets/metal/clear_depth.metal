#include <metal_stdlib>
using namespace metal;

// Writes the depth of fragment buffer 0 over the quad; colour is blended
// away (alpha 0).
struct QuadVertex {
    float2 a_position;
};

struct QuadOut {
    float4 position [[position]];
};

struct DepthOut {
    float4 color [[color(0)]];
    float depth [[depth(any)]];
};

vertex QuadOut vertexFunc(const device QuadVertex* vertex_in [[buffer(0)]],
                          uint vid [[vertex_id]])
{
    QuadOut out;
    out.position = float4(vertex_in[vid].a_position, 0.0, 1.0);
    return out;
}

fragment DepthOut fragmentFunc(QuadOut in [[stage_in]],
                               constant float4& depth_const [[buffer(0)]])
{
    DepthOut out;
    out.color = float4(0.0);
    out.depth = depth_const.x;
    return out;
}
