#include <metal_stdlib>
using namespace metal;

// A member named after a matrix kind but declared as one vector: the
// matrix's bytes do not fit in what is left of the block.
struct VertexIn {
    float2 a_position;
};

struct Tail {
    float4 u_diffuse_color;   // 0
    float4 u_mvp;             // 16, the block ends at 32
};

vertex float4 vertexFunc(const device VertexIn* vertex_in [[buffer(0)]],
                         constant Tail& tail [[buffer(1)]],
                         uint vid [[vertex_id]])
{
    return float4(vertex_in[vid].a_position, 0.0, 1.0) + tail.u_mvp * 0.0 + tail.u_diffuse_color * 0.0;
}

fragment float4 fragmentFunc(float4 position [[position]])
{
    return float4(1.0);
}
