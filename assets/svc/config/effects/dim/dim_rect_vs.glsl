// The dimming rectangle: the unit plane scaled by (2, 2, 1) with no turn
// spans (-1, -1) - (1, 1), so it is laid straight onto clip space whatever
// the camera does; only the model's scale is read.
attribute vec4 a_position;
attribute vec2 a_uv;

uniform vec4 u_scale;

varying vec2 v_uv;

void main() {
    v_uv = a_uv;
    gl_Position = vec4(a_position.xy * u_scale.xy, 0.0, 1.0);
}
