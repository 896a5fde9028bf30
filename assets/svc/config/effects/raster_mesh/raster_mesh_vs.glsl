// Raster-mesh tiles (aerial and relief imagery): positions as the tile
// stores them, heights scaled like the other tile meshes, and texture
// coordinates stored as 0 .. 32767 for 0 .. 1. Image row 0 is at v = 0.
attribute vec4 a_position;
attribute vec2 a_uv;

uniform mat4 u_mvp;
uniform vec4 u_view_scale;

varying vec2 v_uv;

const float kUvScale = 1.0 / 32767.0;

void main() {
    v_uv = a_uv * kUvScale;
    gl_Position = u_mvp * vec4(a_position.xy, a_position.z * u_view_scale.z, 1.0);
}
