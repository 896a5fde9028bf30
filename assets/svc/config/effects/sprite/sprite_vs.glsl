// GUI quads: screen sprites drawn flat over the view and billboards hung on
// a point of the scene. a_position carries the vertex colour (0, 0, 0,
// vertex alpha); a_normal the corner (x, y) in pixels from the component,
// y downwards, and its texture coordinate (u, v).
//
// A corner p becomes the pixel point
//   s = (R(p) * t.zw + t.xy) * a.zw + a.xy
// with t = u_pixel_translation_scale, a = u_pixel_anchor and R the rotation
// by u_pixel_rotation under p' = p + 2((p x u + w p) x u). The translation
// is not turned: a turned compass keeps its place in the view's corner.
//
// u_sprite_space.w picks the space. 1: screen sprite, s is a pixel of a
// target of u_sprite_space.xy pixels. 0: billboard, u_sprite_matrix takes
// the anchor point to clip space and s is a pixel offset from it, scaled by
// u_sprite_space.xy (2, -2) and the viewport's reciprocal size, and by the
// anchor's w so the quad keeps its pixel size at any distance.
attribute vec4 a_position;
attribute vec4 a_normal;

uniform vec4 u_pixel_rotation;
uniform vec4 u_pixel_translation_scale;
uniform vec4 u_pixel_anchor;
uniform vec4 u_sprite_space;
uniform mat4 u_sprite_matrix;
uniform vec4 u_viewport;

varying vec2 v_uv;
varying float v_alpha;

vec2 turned(vec2 p) {
    vec3 v = vec3(p, 0.0);
    vec3 u = u_pixel_rotation.xyz;
    return (v + 2.0 * cross(cross(v, u) + u_pixel_rotation.w * v, u)).xy;
}

void main() {
    vec4 t = u_pixel_translation_scale;
    vec4 a = u_pixel_anchor;
    vec2 s = (turned(a_normal.xy) * t.zw + t.xy) * a.zw + a.xy;
    v_uv = a_normal.zw;
    v_alpha = a_position.w;
    if (u_sprite_space.w > 0.5) {
        gl_Position = vec4(2.0 * s.x / u_sprite_space.x - 1.0, 1.0 - 2.0 * s.y / u_sprite_space.y, 0.0, 1.0);
    } else {
        vec4 c = u_sprite_matrix * vec4(0.0, 0.0, 0.0, 1.0);
        vec2 offset = u_sprite_space.xy * s * u_viewport.xy;
        gl_Position = c + vec4(offset * c.w, 0.0, 0.0);
    }
}
