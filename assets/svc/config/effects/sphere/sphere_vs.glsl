// The panorama sphere: unit-radius vertices pushed out to the distance the
// shape carries. The camera's near plane (1.0) would clip the unit sphere;
// the far plane (2000) keeps the pushed-out one, and markers floating 100
// units from the centre stay in front of it. a_uv is the texel of the
// shape's own image; a_uv2 (panorama-wide) and the depth texture serve
// look-ups on the CPU and are not read here.
attribute vec3 a_position;
attribute vec2 a_uv;

uniform mat4 u_mvp;
uniform float u_distance_max;

varying vec2 v_uv;

void main() {
    v_uv = a_uv;
    gl_Position = u_mvp * vec4(a_position * u_distance_max, 1.0);
}
