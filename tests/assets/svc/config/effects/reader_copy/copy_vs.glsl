// Screen quads: positions are already in clip space, the texture coordinate
// passes through.
attribute vec3 a_position;
attribute vec2 a_uv;

varying vec2 v_uv;

void main() {
    v_uv = a_uv;
    gl_Position = vec4(a_position, 1.0);
}
