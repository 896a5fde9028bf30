#include <metal_stdlib>
using namespace metal;

// Marks the ground a layer's stand-ins may cover. Each vertex at vertex
// buffer 0 is a homogeneous clip-space corner the pass has already taken
// through the tiles' model-view-projection. As in the tile shaders, the lens
// gives depth in [-1, 1] and Metal clips to [0, w], so the vertex stage
// halves z + w: the ground is cut where the tiles are. The pipeline writes no
// colour; only its stencil operations leave a mark.

struct ClipVertex {
    packed_float4 a_position;
};

struct ClipOut {
    float4 position [[position]];
};

vertex ClipOut vertexFunc(const device ClipVertex* vertex_in [[buffer(0)]],
                          uint vid [[vertex_id]])
{
    ClipOut out;
    out.position = float4(vertex_in[vid].a_position);
    out.position.z = (out.position.z + out.position.w) * 0.5;
    return out;
}

fragment float4 fragmentFunc(ClipOut in [[stage_in]])
{
    return float4(0.0);
}
