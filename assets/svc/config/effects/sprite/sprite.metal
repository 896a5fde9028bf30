#include <metal_stdlib>
using namespace metal;

// GUI quads, the Metal twin of sprite_vs.glsl and sprite_fs.glsl, statement
// by statement with the same local names. Vertex data arrives as a plain
// buffer in the P4N4 layout: a_position carries the vertex colour (0, 0, 0,
// vertex alpha), a_normal the corner (x, y) in pixels from the component, y
// downwards, and its texture coordinate (u, v).
//
// A corner p becomes the pixel point
//   s = (R(p) * t.zw + t.xy) * a.zw + a.xy
// with t = u_pixel_translation_scale, a = u_pixel_anchor and R the rotation
// by u_pixel_rotation. u_sprite_space.w picks the space: 1 for a screen
// sprite in a target of u_sprite_space.xy pixels, 0 for a billboard hung on
// the point u_sprite_matrix takes to clip space. A billboard goes through
// the lens, which gives depth in [-1, 1] where Metal clips to [0, w], so the
// vertex stage halves z + w.

struct P4N4Vertex {
    packed_float4 a_position;
    packed_float4 a_normal;
};

// One block per draw, one for each stage; the viewport's reciprocal size
// comes with the frame.
struct SpriteVertexUniforms {
    float4 u_pixel_rotation;
    float4 u_pixel_translation_scale;
    float4 u_pixel_anchor;
    float4 u_sprite_space;
    float4x4 u_sprite_matrix;
};

struct SpriteViewConstants {
    float4 u_viewport;
};

struct SpriteFragmentUniforms {
    float4 u_diffuse_color;
};

struct SpriteVaryings {
    float4 clip [[position]];
    float2 v_uv;
    float v_alpha;
};

static float2 turned(float2 p, float4 u_pixel_rotation) {
    float3 v = float3(p, 0.0);
    float3 u = u_pixel_rotation.xyz;
    return (v + 2.0 * cross(cross(v, u) + u_pixel_rotation.w * v, u)).xy;
}

vertex SpriteVaryings vertexFunc(const device P4N4Vertex* vertex_in [[buffer(0)]],
                                 constant SpriteVertexUniforms& uniforms [[buffer(1)]],
                                 constant SpriteViewConstants& view_const [[buffer(2)]],
                                 uint vid [[vertex_id]])
{
    float4 a_position = float4(vertex_in[vid].a_position);
    float4 a_normal = float4(vertex_in[vid].a_normal);
    float4 u_pixel_rotation = uniforms.u_pixel_rotation;
    float4 u_sprite_space = uniforms.u_sprite_space;
    float4x4 u_sprite_matrix = uniforms.u_sprite_matrix;
    float4 u_viewport = view_const.u_viewport;
    SpriteVaryings out;

    float4 t = uniforms.u_pixel_translation_scale;
    float4 a = uniforms.u_pixel_anchor;
    float2 s = (turned(a_normal.xy, u_pixel_rotation) * t.zw + t.xy) * a.zw + a.xy;
    out.v_uv = a_normal.zw;
    out.v_alpha = a_position.w;
    if (u_sprite_space.w > 0.5) {
        out.clip = float4(2.0 * s.x / u_sprite_space.x - 1.0, 1.0 - 2.0 * s.y / u_sprite_space.y, 0.0, 1.0);
    } else {
        float4 c = u_sprite_matrix * float4(0.0, 0.0, 0.0, 1.0);
        float2 offset = u_sprite_space.xy * s * u_viewport.xy;
        out.clip = c + float4(offset * c.w, 0.0, 0.0);
    }
    out.clip.z = (out.clip.z + out.clip.w) * 0.5;
    return out;
}

fragment float4 fragmentFunc(SpriteVaryings in [[stage_in]],
                             constant SpriteFragmentUniforms& uniforms [[buffer(1)]],
                             texture2d<float> u_diffuse_texture [[texture(0)]],
                             sampler u_diffuse_sampler [[sampler(0)]])
{
    float4 u_diffuse_color = uniforms.u_diffuse_color;
    float2 v_uv = in.v_uv;
    float v_alpha = in.v_alpha;

    float4 texel = u_diffuse_texture.sample(u_diffuse_sampler, v_uv);
    return float4(texel.rgb, texel.a * v_alpha * u_diffuse_color.a);
}
