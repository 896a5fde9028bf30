#include <metal_stdlib>
using namespace metal;

#define SCALE 0.5
#define SCALE 2.0

vertex float4 vertexFunc(uint vid [[vertex_id]])
{
    return float4(float(vid) * SCALE);
}

fragment float4 fragmentFunc()
{
    return float4(1.0);
}
