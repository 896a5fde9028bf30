// Label pages: quads already in screen pixels from the viewport's top-left
// (y downwards), texture coordinates into the page, and colour bytes
// (dimmed flag, 255, 255, alpha). The page coordinates, the dimmed flag and
// the alpha travel in one varying: the flag and the alpha are the same at a
// quad's four corners, and the rasteriser sets up and stores every varying
// for every triangle.
attribute vec4 a_position;
attribute vec4 a_color;

uniform vec4 u_viewport;

varying vec4 v_uv_tint;

void main() {
    v_uv_tint = vec4(a_position.zw, a_color.x, a_color.w / 255.0);
    gl_Position = vec4(2.0 * a_position.x * u_viewport.x - 1.0, 1.0 - 2.0 * a_position.y * u_viewport.y, 0.0, 1.0);
}
