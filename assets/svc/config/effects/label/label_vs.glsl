// Label pages: quads already in screen pixels from the viewport's top-left
// (y downwards), texture coordinates into the page, and colour bytes
// (dimmed flag, 255, 255, alpha). A dimmed part takes the view's dimmed
// colour, white unless a host sets one.
attribute vec4 a_position;
attribute vec4 a_color;

uniform vec4 u_viewport;
uniform vec4 u_dimmed_color;

varying vec2 v_uv;
varying vec4 v_tint;

void main() {
    v_uv = a_position.zw;
    vec3 tint = a_color.x > 0.5 ? u_dimmed_color.rgb : vec3(1.0);
    v_tint = vec4(tint, a_color.w / 255.0);
    gl_Position = vec4(2.0 * a_position.x * u_viewport.x - 1.0, 1.0 - 2.0 * a_position.y * u_viewport.y, 0.0, 1.0);
}
