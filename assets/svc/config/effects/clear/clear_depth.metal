#include <metal_stdlib>
using namespace metal;

// Writes one depth over the viewport: a clip-space strip at vertex buffer 0,
// the depth first in the block at fragment buffer 0. The pipeline writes
// every colour channel and blends by source alpha, so the colour is
// (0, 0, 0, 0) and leaves the target as it was.

struct P2Vertex {
    packed_float2 a_position;
};

struct QuadOut {
    float4 position [[position]];
};

struct DepthOut {
    float4 color [[color(0)]];
    float depth [[depth(any)]];
};

vertex QuadOut vertexFunc(const device P2Vertex* vertex_in [[buffer(0)]],
                          uint vid [[vertex_id]])
{
    QuadOut out;
    out.position = float4(float2(vertex_in[vid].a_position), 0.0, 1.0);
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
