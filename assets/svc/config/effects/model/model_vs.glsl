// Textured models (landmarks and building models): signed 16-bit positions
// placed by the model's position, scale and orientation through the
// model-view-projection; texture coordinates 0..1 arrive as 0..32767.
attribute vec4 a_position;
attribute vec2 a_uv;

uniform mat4 u_mvp;

varying vec2 v_uv;

void main() {
    v_uv = a_uv / 32767.0;
    gl_Position = u_mvp * vec4(a_position.xyz, 1.0);
}
