#include <metal_stdlib>
using namespace metal;

// Has no "fragmentFunc".
vertex float4 vertexFunc(uint vid [[vertex_id]])
{
    return float4(float(vid), 0.0, 0.0, 1.0);
}

fragment half4 otherFragment()
{
    return half4(1.0h);
}
