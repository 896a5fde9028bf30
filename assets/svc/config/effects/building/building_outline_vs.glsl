// Building outlines (line lists along roof edges and sharp corners): the
// style's outline colour, palette row 1 at the current level, heights scaled
// like the building's. Depth is pulled towards the viewer by a small share
// of w so an edge is not hidden by the faces it bounds.
attribute vec4 a_position;
attribute vec2 a_uv;

uniform mat4 u_mvp;
uniform vec4 u_view_scale;
uniform vec4 u_view_level;
uniform vec4 u_palette_info;
uniform vec4 u_diffuse_color;
uniform sampler2D u_diffuse_texture;

varying vec4 v_color;

const float kDepthPull = 0.002;

vec4 paletteTexel(vec2 base, float column, float row) {
    return texture2DLod(u_diffuse_texture, base + vec2(column, row) * u_palette_info.xy, 0.0);
}

void main() {
    vec2 base = a_uv / 16384.0;
    bool perLevel = floor(paletteTexel(base, 0.0, 2.0).a * 255.0 + 0.5) < 128.0;
    float column = perLevel ? max(0.0, floor(u_view_level.x)) : 0.0;
    v_color = paletteTexel(base, column, 1.0) * u_diffuse_color;

    vec4 position = u_mvp * vec4(a_position.xy, a_position.z * u_view_scale.z, 1.0);
    position.z -= kDepthPull * position.w;
    gl_Position = position;
}
