#include <metal_stdlib>
using namespace metal;

// Covers the quad; the pipeline's stencil state writes the value and the
// colour is blended away (alpha 0).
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

fragment float4 fragmentFunc(QuadOut in [[stage_in]])
{
    return float4(0.0);
}
