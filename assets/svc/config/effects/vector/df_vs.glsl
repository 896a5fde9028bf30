// Distance-field lines and polygon fills: each centre-line vertex is pushed
// out by the width its palette cell gives at the current level, one pixel
// more for the anti-aliased edge. Limits: a_flag binds location 15 and the
// palette is read here, so the stage needs 16 attributes and a vertex
// texture unit.
attribute vec4 a_position;
attribute vec2 a_normal;
attribute vec2 a_uv;
attribute vec4 a_line;
attribute vec4 a_flag;

uniform mat4 u_mvp;
uniform mat4 u_m;
uniform vec4 u_view_info;
uniform vec4 u_view_level;
uniform vec4 u_palette_info;
uniform vec4 u_diffuse_color;
uniform sampler2D u_diffuse_texture;

// Straight-alpha colour of the pass.
varying vec4 v_color;
// Along (x) and across (y) the line, 1 at the extruded edge.
varying vec2 v_coord;
// Half width in pixels, extruded half width in pixels, square (1) or round
// (0) ends.
varying vec3 v_shape;
// Distance along the line in style pixels, dash row, pattern length (0 for
// a solid line).
varying vec3 v_dash;

vec4 paletteTexel(vec2 base, float column, float row) {
    return texture2DLod(u_diffuse_texture, base + vec2(column, row) * u_palette_info.xy, 0.0);
}

float byteOf(float value) {
    return floor(value * 255.0 + 0.5);
}

void main() {
    vec2 base = a_uv / 16384.0;
    // Row 2's alpha is 0 in a per-level cell and 255 in a single-level one.
    bool perLevel = byteOf(paletteTexel(base, 0.0, 2.0).a) < 128.0;
    float column = perLevel ? max(0.0, floor(u_view_level.x)) : 0.0;
    vec4 widths = paletteTexel(base, column, 2.0);
    float r = byteOf(widths.r);
    float g = byteOf(widths.g);
    float body = perLevel ? r - 2.0 * g : r;
    float outer = perLevel ? r : r + 2.0 * g;
    bool isBody = a_flag.x > 0.5;
    float halfWidth = max(isBody ? body : outer, 0.0) * u_view_info.y;

    v_color = paletteTexel(base, column, isBody ? 0.0 : 1.0) * u_diffuse_color;
    v_coord = vec2(a_flag.w, a_flag.z) * 0.5;
    v_shape = vec3(halfWidth, halfWidth + 1.0, a_line.w);

    float dashRow = perLevel && a_flag.y > 0.5 ? byteOf(widths.b) : 0.0;
    float total = 0.0;
    if (dashRow > 0.5) {
        total = byteOf(texture2DLod(u_diffuse_texture, vec2(0.5, dashRow + 0.5) * u_palette_info.xy, 0.0).r);
    }
    float styleScale = max(u_view_info.x * u_view_info.y, 1e-20);
    v_dash = vec3(a_line.y / styleScale, dashRow, total);

    // Pixels to world units by the distance per pixel, world to the model's
    // own units by its scale (the length of its first column survives a
    // rotation, the raw diagonal does not).
    float modelScale = max(length(u_m[0].xyz), 1e-20);
    float extrusion = a_line.x * (halfWidth + 1.0) * u_view_info.x / modelScale;
    vec2 position = a_position.xy + a_normal / 16384.0 * extrusion;
    gl_Position = u_mvp * vec4(position, a_position.z, 1.0);
}
