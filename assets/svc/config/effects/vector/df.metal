#include <metal_stdlib>
using namespace metal;

// Distance-field lines and polygon fills, the Metal twin of df_vs.glsl and
// df_fs.glsl: each statement stands where its twin stands, with the same
// local names, so the two read side by side. Vertex data arrives as a plain
// buffer in the DFVertex layout; the lens gives depth in [-1, 1] and Metal
// clips to [0, w], so the vertex stage halves z + w.

struct DFVertex {
    packed_float4 a_position;
    packed_short2 a_normal;
    packed_short2 a_uv;
    packed_float4 a_line;
    packed_char4 a_flag;
};

// One block per draw.
struct DFVertexUniforms {
    float4x4 u_mvp;
    float4x4 u_m;
    float4 u_palette_info;
    float4 u_diffuse_color;
};

// One block per frame: the view's values.
struct DFViewConstants {
    float4 u_view_info;
    float4 u_view_level;
};

struct DFFragmentUniforms {
    float4 u_palette_info;
};

struct DFVaryings {
    float4 clip [[position]];
    // Straight-alpha colour of the pass.
    float4 v_color;
    // Along (x) and across (y) the line, 1 at the extruded edge.
    float2 v_coord;
    // Half width in pixels, extruded half width in pixels, square (1) or
    // round (0) ends.
    float3 v_shape;
    // Distance along the line in style pixels, dash row, pattern length (0
    // for a solid line).
    float3 v_dash;
};

static float4 paletteTexel(texture2d<float> u_diffuse_texture, sampler u_diffuse_sampler, float4 u_palette_info,
                           float2 base, float column, float row) {
    return u_diffuse_texture.sample(u_diffuse_sampler, base + float2(column, row) * u_palette_info.xy, level(0.0));
}

static float byteOf(float value) {
    return floor(value * 255.0 + 0.5);
}

vertex DFVaryings vertexFunc(const device DFVertex* vertex_in [[buffer(0)]],
                             constant DFVertexUniforms& uniforms [[buffer(1)]],
                             constant DFViewConstants& view_const [[buffer(2)]],
                             texture2d<float> u_diffuse_texture [[texture(0)]],
                             sampler u_diffuse_sampler [[sampler(0)]],
                             uint vid [[vertex_id]])
{
    float4 a_position = float4(vertex_in[vid].a_position);
    float2 a_normal = float2(short2(vertex_in[vid].a_normal));
    float2 a_uv = float2(short2(vertex_in[vid].a_uv));
    float4 a_line = float4(vertex_in[vid].a_line);
    float4 a_flag = float4(char4(vertex_in[vid].a_flag));
    float4x4 u_mvp = uniforms.u_mvp;
    float4x4 u_m = uniforms.u_m;
    float4 u_palette_info = uniforms.u_palette_info;
    float4 u_diffuse_color = uniforms.u_diffuse_color;
    float4 u_view_info = view_const.u_view_info;
    float4 u_view_level = view_const.u_view_level;
    DFVaryings out;

    float2 base = a_uv / 16384.0;
    // Row 2's alpha is 0 in a per-level cell and 255 in a single-level one.
    bool perLevel = byteOf(paletteTexel(u_diffuse_texture, u_diffuse_sampler, u_palette_info, base, 0.0, 2.0).a) < 128.0;
    float column = perLevel ? max(0.0, floor(u_view_level.x)) : 0.0;
    float4 widths = paletteTexel(u_diffuse_texture, u_diffuse_sampler, u_palette_info, base, column, 2.0);
    float r = byteOf(widths.r);
    float g = byteOf(widths.g);
    float body = perLevel ? r - 2.0 * g : r;
    float outer = perLevel ? r : r + 2.0 * g;
    bool isBody = a_flag.x > 0.5;
    float halfWidth = max(isBody ? body : outer, 0.0) * u_view_info.y;

    out.v_color = paletteTexel(u_diffuse_texture, u_diffuse_sampler, u_palette_info, base, column, isBody ? 0.0 : 1.0) *
                  u_diffuse_color;
    out.v_coord = float2(a_flag.w, a_flag.z) * 0.5;
    out.v_shape = float3(halfWidth, halfWidth + 1.0, a_line.w);

    float dashRow = perLevel && a_flag.y > 0.5 ? byteOf(widths.b) : 0.0;
    float total = 0.0;
    if (dashRow > 0.5) {
        total = byteOf(u_diffuse_texture.sample(u_diffuse_sampler, float2(0.5, dashRow + 0.5) * u_palette_info.xy,
                                                level(0.0)).r);
    }
    float styleScale = max(u_view_info.x * u_view_info.y, 1e-20);
    out.v_dash = float3(a_line.y / styleScale, dashRow, total);

    // Pixels to world units by the distance per pixel, world to the model's
    // own units by its scale (the length of its first column survives a
    // rotation, the raw diagonal does not).
    float modelScale = max(length(u_m[0].xyz), 1e-20);
    float extrusion = a_line.x * (halfWidth + 1.0) * u_view_info.x / modelScale;
    float2 position = a_position.xy + a_normal / 16384.0 * extrusion;
    out.clip = u_mvp * float4(position, a_position.z, 1.0);
    out.clip.z = (out.clip.z + out.clip.w) * 0.5;
    return out;
}

fragment float4 fragmentFunc(DFVaryings in [[stage_in]],
                             constant DFFragmentUniforms& uniforms [[buffer(1)]],
                             texture2d<float> u_diffuse_texture [[texture(0)]],
                             sampler u_diffuse_sampler [[sampler(0)]])
{
    float4 u_palette_info = uniforms.u_palette_info;
    float4 v_color = in.v_color;
    float2 v_coord = in.v_coord;
    float3 v_shape = in.v_shape;
    float3 v_dash = in.v_dash;

    float2 c = abs(v_coord);
    float reach = v_shape.z > 0.5 ? max(c.x, c.y) : length(c);
    // Fills and hairlines keep at least a pixel of full coverage.
    float coverage = clamp(max(v_shape.x, 0.5) + 0.5 - reach * v_shape.y, 0.0, 1.0);
    if (v_dash.z > 0.5) {
        // The floored modulo of the other shading language; fmod truncates.
        float phase = v_dash.x - v_dash.z * floor(v_dash.x / v_dash.z);
        float2 texel = (float2(1.0 + floor(phase), v_dash.y) + 0.5) * u_palette_info.xy;
        coverage *= step(0.5, u_diffuse_texture.sample(u_diffuse_sampler, texel).b * 255.0);
    }
    if (coverage <= 0.0) {
        discard_fragment();
    }
    return float4(v_color.rgb, v_color.a * coverage);
}
