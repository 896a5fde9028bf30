#include <metal_stdlib>
using namespace metal;

struct Uniforms {
    float4x4 u_mvp
};

vertex float4 vertexFunc(constant Uniforms& u [[buffer(1)]])
{
    return u.u_mvp[0];
}
