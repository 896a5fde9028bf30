#include <metal_stdlib>
using namespace metal;

// Covers the viewport with a clip-space strip at vertex buffer 0; the value
// is the pipeline's stencil reference, written by its stencil operations.
// The pipeline writes every colour channel and blends by source alpha, so
// the colour is (0, 0, 0, 0) and leaves the target as it was.

struct P2Vertex {
    packed_float2 a_position;
};

struct QuadOut {
    float4 position [[position]];
};

vertex QuadOut vertexFunc(const device P2Vertex* vertex_in [[buffer(0)]],
                          uint vid [[vertex_id]])
{
    QuadOut out;
    out.position = float4(float2(vertex_in[vid].a_position), 0.0, 1.0);
    return out;
}

fragment float4 fragmentFunc(QuadOut in [[stage_in]])
{
    return float4(0.0);
}
