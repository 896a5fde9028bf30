// Extruded buildings: roofs and walls in their style's palette colour at the
// current level, heights scaled by the view, lit from a fixed direction.
// Wall normals point to the left of their ring's direction, inwards for a
// counter-clockwise ring, so the light is two-sided: either facing of a wall
// gets the same shade. The roof's normal (0, 0, 1) gets full colour.
attribute vec4 a_position;
attribute vec2 a_uv;
attribute vec4 a_normal;

uniform mat4 u_mvp;
uniform vec4 u_view_scale;
uniform vec4 u_view_level;
uniform vec4 u_palette_info;
uniform vec4 u_diffuse_color;
uniform sampler2D u_diffuse_texture;

varying vec4 v_color;

// A unit vector whose z is 0.8: with 0.6 + 0.5 |n.L| the roof comes out at
// exactly 1, walls facing y at 0.84 and walls facing x at 0.78.
const vec3 kLight = vec3(0.36, 0.48, 0.8);
const float kAmbient = 0.6;
const float kDiffuse = 0.5;

vec4 paletteTexel(vec2 base, float column, float row) {
    return texture2DLod(u_diffuse_texture, base + vec2(column, row) * u_palette_info.xy, 0.0);
}

void main() {
    vec2 base = a_uv / 16384.0;
    // Row 2's alpha is 0 in a per-level cell and 255 in a single-level one.
    bool perLevel = floor(paletteTexel(base, 0.0, 2.0).a * 255.0 + 0.5) < 128.0;
    float column = perLevel ? max(0.0, floor(u_view_level.x)) : 0.0;
    vec4 fill = paletteTexel(base, column, 0.0);

    // Normals are signed bytes; a degenerate wall has none and gets the
    // ambient share only.
    float normalLength = length(a_normal.xyz);
    float facing = normalLength > 0.5 ? abs(dot(a_normal.xyz / normalLength, kLight)) : 0.0;
    float shade = min(kAmbient + kDiffuse * facing, 1.0);
    v_color = vec4(fill.rgb * shade, fill.a) * u_diffuse_color;

    gl_Position = u_mvp * vec4(a_position.xy, a_position.z * u_view_scale.z, 1.0);
}
