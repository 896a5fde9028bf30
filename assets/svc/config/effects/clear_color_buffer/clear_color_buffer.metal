#include <metal_stdlib>
using namespace metal;

// Paints the viewport in one colour: a clip-space quad, blended by the
// pipeline.

struct QuadVertex {
    float2 a_position;
};

struct QuadOut {
    float4 position [[position]];
};

vertex QuadOut vertexFunc(const device QuadVertex* vertex_in [[buffer(0)]],
                          uint vid [[vertex_id]])
{
    QuadOut out;
    out.position = float4(vertex_in[vid].a_position, 0.0, 1.0);
    return out;
}

fragment float4 fragmentFunc(QuadOut in [[stage_in]],
                             constant float4& clear_const [[buffer(0)]])
{
    return clear_const;
}
