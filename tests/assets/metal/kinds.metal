#include <metal_stdlib>
using namespace metal;

// Buffer names that decide how the engine fills each buffer.
struct Block {
    float4 u_view_info;
};

vertex float4 vertexFunc(constant Block& vertex_const [[buffer(0)]],
                         constant Block& const_first [[buffer(1)]],
                         constant Block& in_const_middle [[buffer(2)]],
                         constant Block& at_last_const [[buffer(3)]],
                         constant Block& neither [[buffer(4)]],
                         constant Block& Const_capital [[buffer(5)]],
                         constant Block& Vertex_capital [[buffer(6)]])
{
    return vertex_const.u_view_info + const_first.u_view_info + in_const_middle.u_view_info +
           at_last_const.u_view_info + neither.u_view_info + Const_capital.u_view_info +
           Vertex_capital.u_view_info;
}

fragment float4 fragmentFunc(float4 position [[position]])
{
    return position;
}
