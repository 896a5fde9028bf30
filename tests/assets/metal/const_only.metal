#include <metal_stdlib>
using namespace metal;

// Only per-view ("const") buffers besides the vertex input.
struct VertexIn {
    float2 a_position;
};

struct ViewBlock {
    float4x4 u_p;
    float4 u_viewport;
};

vertex float4 vertexFunc(const device VertexIn* vertex_in [[buffer(0)]],
                         constant ViewBlock& view_const [[buffer(1)]],
                         uint vid [[vertex_id]])
{
    return view_const.u_p * float4(vertex_in[vid].a_position, 0.0, 1.0);
}

fragment float4 fragmentFunc(float4 position [[position]],
                             constant ViewBlock& frag_const [[buffer(1)]])
{
    return frag_const.u_viewport;
}
